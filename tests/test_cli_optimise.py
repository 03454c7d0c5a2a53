"""`python -m quindle_sim optimise` and the section "How far from the best" of `analyse`, driven as
a user does: the ceiling held against its own stakes (each balance's chance is what its
stake gives, and no stake the chips make gives more), every progression reported held
against the exact live plan and, on a small space, against all of them; JSON, CSV,
charts and the refusals."""

import csv
import io
import json
import os
import re
import shlex
from pathlib import Path

import pytest

import Velmora
from quindle_sim.best import search as best_plans
from quindle_sim.exact import plans as odds
from support import search_reference
from support.clitools import COMMAND, PROG, journal, overriding, sim
from support.paths import ROOT

HIT = 12 / 37
# A binding table limit (8 is below the loss limit 20) and chips whose grid is 1.
AMOUNTS = dict(balance=30, goal=10, max_loss=20, table_limit=8, chips=[1, 5])
SMALL_SPACE = dict(max_steps=2, max_stake=6)  # 6 + 36 progressions


def amount_args(balance, goal, max_loss, table_limit, chips, base_unit=1):
    return [
        "--balance",
        balance,
        "--goal",
        goal,
        "--max-loss",
        max_loss,
        "--table-limit",
        table_limit,
        "--chips",
        ",".join(map(str, chips)),
        "--base-unit",
        base_unit,
    ]


def optimise(*extra, amounts=AMOUNTS, space=SMALL_SPACE, **run):
    return sim(
        "optimise",
        *amount_args(**amounts),
        "--max-steps",
        space["max_steps"],
        "--max-stake",
        space["max_stake"],
        *extra,
        **run,
    )


def strict(text):
    def refuse(constant):
        raise AssertionError(f"{constant} in strict JSON")

    return json.loads(text, parse_constant=refuse)


def live(progression, balance=30, goal=10, max_loss=20, table_limit=8, base_unit=1, **_):
    return odds.live_plan(
        base_unit, balance, goal, max_loss, list(progression), table_limit=table_limit
    )


def best_rows(out):
    """(rank, progression as printed, Won %, rounds, expected loss, most staked)."""
    return [
        (int(r), p, w, float(n), float(e), float(m))
        for r, p, w, n, e, m in re.findall(
            r"^ +(\d+)  ([\d,|]+) +(\d+\.\d+) +(\S+) +(\S+) +(\S+)  ", out, re.M
        )
    ]


def steps_of(printed):
    return tuple(int(s) for s in printed.replace("|", ",").split(","))


def flat(text):
    """Wrapped sentences as one line."""
    return " ".join(text.split())


def pct(chance):
    return f"{100 * chance:.2f}"


@pytest.fixture(scope="module")
def whole(tmp_path_factory):
    """The small space, --top above its rows: every row is listed."""
    folder = tmp_path_factory.mktemp("optimise")
    result = optimise("--top", "50", "--json", folder / "best.json", "--csv", folder / "best.csv")
    assert result.stderr == ""
    return folder, result.stdout


def test_a_small_space_is_proven_and_every_row_is_listed_best_first(whole):
    folder, out = whole
    assert "the best of all 42 progressions of 1 to 2 steps of 1 to 6 base unit(s), proven" in flat(
        out
    )
    assert "best found" not in out and "optimal" not in out and "\r" not in out
    rows = best_rows(out)
    expected, _ = search_reference.best_rows(1, 30, 10, 20, 8, 2, 6, 50)
    assert [steps_of(row[1]) for row in rows] == [p for _, p, _, _ in expected]
    assert [r[0] for r in rows] == list(range(1, len(expected) + 1))
    decimals = len(rows[0][2].split(".")[1])
    for _, printed, won, rounds, loss, most in rows:
        plan = live(steps_of(printed))
        assert (won, rounds, loss) == (
            f"{100 * plan.goal_chance:.{decimals}f}",
            round(plan.expected_rounds, 2),
            round(plan.expected_loss, 2),
        )
    # no two rows print alike, though some lie close
    assert len({row[2] for row in rows}) == len(rows)
    assert "Every unit staked loses the wheel's edge, 1/37 = 0.02703" in flat(out)
    doc = strict((folder / "best.json").read_text())
    assert doc["proven"] is doc["covered_whole"] is True and doc["status"] == "done"
    assert doc["upper_bound"] == doc["best"][0]["goal_chance"]
    assert [tuple(b["progression"]) for b in doc["best"]] == [p for _, p, _, _ in expected]
    for found in doc["best"]:
        assert found["goal_chance"] == pytest.approx(
            live(found["progression"]).goal_chance, abs=1e-12
        )
    assert doc["search"]["space_size"] == 42 and doc["search"]["priced"] <= 42


def ceiling_value(ceiling, balance):
    goal_balance = AMOUNTS["balance"] + AMOUNTS["goal"]
    if balance > goal_balance - ceiling["step"] / 2:
        return 1.0
    (index,) = [
        i for i, b in enumerate(ceiling["balances"]) if abs(b - balance) < ceiling["step"] / 2
    ]
    return ceiling["goal_chances"][index]


def test_the_ceiling_is_the_best_stake_for_every_balance_and_above_every_plan(whole):
    folder, out = whole
    doc = strict((folder / "best.json").read_text())
    ceiling = doc["ceiling"]
    floor = AMOUNTS["balance"] - AMOUNTS["max_loss"]
    assert ceiling["balances"][0] == floor and ceiling["balances"][-1] < 40
    assert len(ceiling["balances"]) == len(ceiling["stakes"]) == len(ceiling["goal_chances"])
    for balance, stake, chance in zip(
        ceiling["balances"], ceiling["stakes"], ceiling["goal_chances"]
    ):
        allowed = [
            s
            for s in range(1, AMOUNTS["table_limit"] + 1)
            if s <= balance - floor + 1e-9 and Velmora.combination(AMOUNTS["chips"], s) is not None
        ]
        if not allowed:
            assert (stake, chance) == (0, 0)
            continue
        assert stake in allowed
        given = HIT * ceiling_value(ceiling, balance + 2 * stake) + (1 - HIT) * ceiling_value(
            ceiling, balance - stake
        )
        assert chance == pytest.approx(given, abs=1e-12)
        assert (
            max(
                HIT * ceiling_value(ceiling, balance + 2 * s)
                + (1 - HIT) * ceiling_value(ceiling, balance - s)
                for s in allowed
            )
            <= chance + 1e-12
        )
    assert ceiling["goal_chance"] == ceiling_value(ceiling, AMOUNTS["balance"])
    assert ceiling["goal_chance"] >= max(b["goal_chance"] for b in doc["best"])
    assert ceiling["goal_chance"] >= odds.fixed_plan(1, 30, 10, 20).goal_chance
    assert f"Reaches the goal: {pct(ceiling['goal_chance'])} %" in out


def test_csv_has_the_ceilings_stake_at_each_balance_and_each_progression_found(whole):
    folder, _ = whole
    doc = strict((folder / "best.json").read_text())
    rows = list(csv.DictReader(io.StringIO((folder / "best.csv").read_text())))
    stakes = [
        (float(r["at_balance"]), float(r["value"]))
        for r in rows
        if (r["section"], r["figure"]) == ("ceiling", "stake")
    ]
    assert stakes == list(zip(doc["ceiling"]["balances"], doc["ceiling"]["stakes"]))
    won = [
        (int(r["rank"]), r["progression"], float(r["value"]))
        for r in rows
        if (r["section"], r["figure"]) == ("best", "chance Won")
    ]
    assert won == [
        (b["rank"], ",".join(map(str, b["progression"])), b["goal_chance"]) for b in doc["best"]
    ]
    assert {
        (r["balance"], r["goal"], r["max_loss"], r["table_limit"], r["max_steps"], r["max_stake"])
        for r in rows
    } == {("30", "10", "20", "8", "2", "6")}
    (proven,) = [r for r in rows if r["figure"] == "proven"]
    assert proven["value"] == "yes"


def test_a_large_space_is_proven_and_every_row_priced_exactly(tmp_path):
    result = optimise(
        "--top",
        "3",
        "--json",
        tmp_path / "best.json",
        "--charts",
        tmp_path,
        space=dict(max_steps=8, max_stake=8),
    )
    out = result.stdout
    doc = strict((tmp_path / "best.json").read_text())
    assert doc["proven"] and doc["search"]["space_size"] == sum(8**n for n in range(1, 9))
    assert f"the best of all {doc['search']['space_size']:,} progressions" in flat(out)
    rows = best_rows(out)
    assert [row[0] for row in rows] == [1, 2, 3]
    for _, printed, won, *_ in rows:
        assert won == f"{100 * live(steps_of(printed)).goal_chance:.{len(won) - 3}f}"
    flat_stakes = max(live([stake]).goal_chance for stake in range(1, 9))
    assert live(steps_of(rows[0][1])).goal_chance >= flat_stakes - 1e-12
    assert sorted(p.name for p in tmp_path.glob("*.png")) == [
        "ceiling-stake-per-balance.png",
        "goal-chance-best-plans.png",
    ]
    assert re.findall(r"^Chart: (.+)$", out, re.M) == doc["charts"]


def test_the_search_is_kept_in_the_run_journal_where_runs_finds_it(tmp_path):
    data = tmp_path / "data"
    out = optimise("--json", tmp_path / "best.json", data_dir=data).stdout
    doc = strict((tmp_path / "best.json").read_text())
    (row,) = journal(data)
    best = ",".join(map(str, doc["best"][0]["progression"]))
    assert (row["kind"], row["outcome"], row["message"], row["progression"]) == (
        "optimise",
        "done",
        None,
        best,
    )
    assert [row[k] for k in ("balance", "goal", "max_loss", "table_limit", "chips")] == [
        30,
        10,
        20,
        8,
        "1,5",
    ]
    assert json.loads(row["details"]) == doc
    assert f"Kept as search {row['run_id']} in {data / 'velmora.sqlite3'}; " in out
    listed = sim("runs", "--kind", "optimise", data_dir=data).stdout
    assert re.search(rf"^ +{row['run_id']}  .* done .* {best} ", listed, re.M), listed
    shown = sim("runs", "show", row["run_id"], data_dir=data).stdout
    assert f"best:          {best} at {doc['best'][0]['goal_chance']:.4%}" in shown, shown
    assert "proven:        yes" in shown
    assert sim("runs", data_dir=data).stdout.startswith("No play runs recorded")


def test_a_search_cut_by_its_time_limit_says_what_is_proven(tmp_path):
    # a space whose first rows come at once and whose proof takes seconds
    result = sim(
        "optimise",
        "--balance",
        "100",
        "--goal",
        "50",
        "--max-loss",
        "100",
        "--time-limit",
        "0.5",
        "--json",
        tmp_path / "best.json",
        data_dir=tmp_path,
    )
    doc = strict((tmp_path / "best.json").read_text())
    assert not doc["proven"] and doc["search"]["stopped"] == "stopped at the time limit of 0.5 s"
    (row,) = journal(tmp_path)  # kept as done: the search ended as it was asked to
    assert (row["outcome"], row["message"]) == (
        "done",
        "stopped at the time limit of 0.5 s; not proven",
    )
    shown = sim("runs", "show", row["run_id"], data_dir=tmp_path).stdout
    assert f"proven:        no; the rest at most {doc['upper_bound']:.4%}" in shown
    best, upper = doc["best"][0]["goal_chance"], doc["upper_bound"]
    assert best <= upper <= doc["ceiling"]["goal_chance"] + 1e-12
    said = re.search(
        r"best found (\d+\.\d+) %; no progression of the [\d,]+ progressions .* "
        r"can reach more than (\d+\.\d+) % \(stopped at the time limit of 0\.5 s\)",
        flat(result.stdout),
    )
    assert said and float(said.group(1)) == pytest.approx(100 * best, abs=0.01)
    assert float(said.group(2)) == pytest.approx(100 * upper, abs=0.01)
    assert result.returncode == 0 and "the best of all" not in flat(result.stdout)


def test_the_default_largest_stake_is_what_the_limits_allow(tmp_path):
    out = sim("optimise", *amount_args(**AMOUNTS), "--max-steps", "1", "--top", "1").stdout
    most = best_plans.default_max_stake(1, 30, 10, 20, 8)
    assert f"progressions of 1 step of 1 to {most} base unit(s)" in flat(out)
    assert most == 8  # the table limit binds before the loss limit
    assert "at most 60 s" in out and "seed" not in out


REFUSED = [
    (["--max-steps", "0"], "--max-steps: '0' is below 1; give a whole number of steps from 1"),
    # the size of the space alone took longer than any search
    (
        ["--max-steps", "100000"],
        "--max-steps: '100000' is above 100; give a whole number of "
        "steps from 1 to 100, the longest progression",
    ),
    (["--top", "x"], "--top: 'x' is not a number"),
    (
        ["--max-stake", "9"],
        "--max-stake: 9 is above 8, the most base units that the table "
        "limit 8 and the loss limit 20 allow",
    ),
    (["--base-unit", "2.5"], "--base-unit: 2.5 cannot be made from the chips 1,5"),
    (["--base-unit", "25"], "--max-loss: 20 is below the base unit 25"),
    (["--max-loss", "40"], "--max-loss: 40 is above the balance 30"),
    (["--target", "FTW Dozen"], "--target: is for `play`, `analyse`, "),
    (["--progression", "1,2"], "--progression: is for `play`, `analyse`, "),
    (["--charts", "OUT/x.png"], "--charts: OUT/x.png names a PNG file; give a folder"),
    (["--json", "OUT/a", "--csv", "OUT/a"], "--csv: OUT/a is also the --json file"),
    (["--json", "OUT/"], "is a folder; give a file name"),
    # the search draws nothing: a seed changes nothing, so there is none to give
    (
        ["--seed", "4"],
        "--seed: is for `play`, `analyse`, `runs list` and `runs export`, not for `optimise`",
    ),
    (["--time-limit", "-1"], "--time-limit: '-1' is not allowed; give a number of seconds"),
    (
        ["--top", "1001"],
        "--top: '1001' is above 1000; give a whole number of rows from 1 to "
        "1000, the most the list shows",
    ),
]


@pytest.mark.parametrize("arguments, named", REFUSED, ids=[" ".join(a) for a, _ in REFUSED])
def test_a_bad_setting_is_refused_with_one_line_before_the_search(tmp_path, arguments, named):
    fill = lambda text: text.replace("OUT/", str(tmp_path) + os.sep)  # noqa: E731
    result = sim(
        "optimise", *overriding(amount_args(**AMOUNTS), *map(fill, arguments)), check=False
    )
    assert result.returncode == 2 and result.stdout == "", result.stdout + result.stderr
    (line,) = result.stderr.splitlines()
    assert re.match(rf"{PROG}( optimise)?: error: ", line), line
    assert fill(named) in line, line
    assert list(tmp_path.iterdir()) == []


# -- the section of `analyse` -----------------------------------------------------------------


def test_analyse_shows_how_far_the_plan_is_from_the_best(tmp_path):
    result = sim(
        "analyse",
        *amount_args(**AMOUNTS),
        "--progression",
        "1,2,4",
        "--runs",
        "0",
        "--seed",
        "2",
        "--json",
        tmp_path / "a.json",
        "--csv",
        tmp_path / "a.csv",
        "--charts",
        tmp_path / "charts",
        data_dir=tmp_path / "data",
    )
    out = result.stdout
    titles = re.findall(r"^(\d)\. (.*)$", out, re.M)
    assert titles[:2] == [
        ("1", "Your plan, exact"),
        ("2", "How far from the best: the ceiling, the best progression and your plan"),
    ]
    doc = strict((tmp_path / "a.json").read_text())
    ceiling, (best,) = doc["ceiling"], doc["best"]
    plan = live([1, 2, 4])
    found = live(best["progression"])
    fixed = odds.fixed_plan(1, 30, 10, 20)
    assert ceiling["goal_chance"] == pytest.approx(
        best_plans.ceiling_odds(30, 10, 20, 8, [1, 5]).goal_chance, abs=1e-12
    )
    assert best["goal_chance"] == pytest.approx(found.goal_chance, abs=1e-12)
    assert ceiling["goal_chance"] >= best["goal_chance"] - 1e-12
    section = out.split("\n2. ")[1].split("\n3. ")[0]
    for label, chance, rounds, loss in [
        (
            "the ceiling (a stake per balance)",
            ceiling["goal_chance"],
            ceiling["expected_rounds_with_a_bet"],
            ceiling["expected_loss"],
        ),
        (
            f"the best: {','.join(map(str, best['progression']))}",
            found.goal_chance,
            found.expected_rounds,
            found.expected_loss,
        ),
        ("your plan: 1,2,4", plan.goal_chance, plan.expected_rounds, plan.expected_loss),
        ("the host's fixed plan", fixed.goal_chance, fixed.expected_spins, fixed.expected_loss),
    ]:
        assert re.search(
            rf"^   {re.escape(label)} +{pct(chance)} +{rounds:.2f} +{loss:.2f}$", section, re.M
        ), (label, section)
    gap = 100 * (found.goal_chance - plan.goal_chance)
    assert f"{abs(gap):.2f} points {'below' if gap >= 0 else 'above'} the best" in flat(section)
    # what was searched, and that its best is proven
    assert (
        "The progression shown is the best of up to 8 steps of 1 to 8 units, proven"
        in flat(section)
        and doc["search"]["best_proven"]
    )
    rows = list(csv.DictReader(io.StringIO((tmp_path / "a.csv").read_text())))
    assert {(r["plan"], r["figure"]) for r in rows if r["section"] == "how far from the best"} == {
        (p, f)
        for p in ("ceiling", "best")
        for f in ("chance Won", "expected rounds with a bet", "expected loss")
    }
    assert {"ceiling-stake-per-balance.png", "goal-chance-best-plans.png"} <= {
        p.name for p in (tmp_path / "charts").iterdir()
    }


@pytest.mark.parametrize(
    "settings, said, key",
    [
        # steps of 1 x 0.5 would be stakes the chips cannot make
        (
            ["--chips", "1", "--base-unit", "0.5", "--progression", "2,4"],
            "The best progression: not searched (0.5 cannot be made from the chips 1;",
            "search",
        ),
        # a grid of 5 from the floor 0 to the goal: 1,000,001 balances; the plan has a few states
        (
            [
                "--chips",
                "5",
                "--base-unit",
                "5",
                "--progression",
                "100000",
                "--balance",
                "5000000",
                "--goal",
                "4",
                "--table-limit",
                "500000",
            ],
            "The ceiling: not worked out (",
            "ceiling",
        ),
    ],
    ids=["base unit the chips cannot make", "ceiling above the state cap"],
)
def test_the_section_says_what_it_could_not_work_out_and_the_analysis_goes_on(
    tmp_path, settings, said, key
):
    out = sim(
        "analyse",
        *settings,
        "--runs",
        "0",
        "--seed",
        "1",
        "--json",
        tmp_path / "a.json",
        data_dir=tmp_path,
    ).stdout
    section = out.split("\n2. ")[1].split("\n3. ")[0]
    assert said in flat(section)
    assert "3. Cross-check by simulation: none" in out and "Kept as analysis" in out
    doc = strict((tmp_path / "a.json").read_text())
    if key == "search":
        assert doc["best"] == [] and doc["search"]["why_not"].startswith("0.5 cannot be made")
        assert doc["ceiling"]["goal_chance"] > 0
    else:
        assert doc["ceiling"] is None and doc["ceiling_why_not"]


def test_the_readme_shows_what_the_tool_prints(tmp_path):
    text = (Path(ROOT) / "README.md").read_text()
    examples = re.findall(
        rf"```sh\n{COMMAND} (\w+) ([^\n]*)\n```\n\n```text\n"
        r"(.*?)```",
        text,
        re.S,
    )
    commands = {name: args for name, args, _ in examples}
    shown = {name: out for name, _, out in examples}
    assert set(shown) == set(commands) == {"optimise", "analyse"}
    # as a player's own data folder and the console command show in the line of the search kept
    printed = {
        name: sim(name, *shlex.split(args), data_dir=tmp_path)
        .stdout.replace(str(tmp_path / "velmora.sqlite3"), "~/.local/share/quindle/velmora.sqlite3")
        .replace(f"with: {PROG} runs", f"with: {COMMAND} runs")
        for name, args in commands.items()
    }
    untimed = lambda out: " ".join(re.sub(r"(;|in) \d+\.\d s\b", "", out).split())  # noqa: E731
    assert untimed(printed["optimise"]) == untimed(shown["optimise"])
    section = "2. " + printed["analyse"].split("\n2. ")[1].split("\n3. ")[0]
    assert untimed(section) == untimed(shown["analyse"])
    table = re.findall(r"^\| (the .+) \| (\d+\.\d+) % \|$", text, re.M)
    assert len(table) == 4
    for (_, chance), source in zip(table, ["analyse", "analyse", "optimise", "optimise"]):
        assert re.search(rf" {re.escape(chance)} ", printed[source]), chance


def test_the_readme_optimise_examples_run_and_write_their_files(tmp_path):
    text = (Path(ROOT) / "README.md").read_text().replace("\\\n", " ")
    examples = {line for line in text.splitlines() if line.startswith(f"{COMMAND} optimise ")}
    assert len(examples) == 3  # two to try, one shown with its output
    written = {"--charts", "--json", "--csv"}
    for example in examples:
        args = shlex.split(example)[2:]
        sim(
            "optimise",
            *[
                str(tmp_path / arg) if previous in written else arg
                for previous, arg in zip([None] + args, args)
            ],
        )
    assert strict((tmp_path / "best.json").read_text())["best"]
    assert (tmp_path / "best.csv").read_text().startswith("section,plan,rank")
    assert len(list(tmp_path.glob("best-charts/*.png"))) == 2


def test_ctrl_c_in_the_analysis_search_keeps_what_it_found(tmp_path, monkeypatch, capsys):
    # The search takes a few milliseconds: Ctrl+C is raised where a signal would land,
    # between two slices of its work made short, once it has priced a progression.
    from quindle_sim import cli

    monkeypatch.setattr(best_plans, "SLICE_SECONDS", 1e-6)
    search = best_plans.search_progressions

    def interrupted_search(*args, on_progress, **options):
        def progress(status, seconds):
            on_progress(status, seconds)
            if status["priced"] >= 3:
                raise KeyboardInterrupt

        return search(*args, on_progress=progress, **options)

    monkeypatch.setattr(best_plans, "search_progressions", interrupted_search)
    status = cli.main(
        [
            "analyse",
            *map(str, amount_args(**AMOUNTS)),
            "--runs",
            "50",
            "--seed",
            "1",
            "--json",
            str(tmp_path / "a.json"),
            "--data-dir",
            str(tmp_path / "data"),
        ]
    )
    out, err = capsys.readouterr()
    assert status == 130, out + err
    assert re.fullmatch(
        rf"{PROG} analyse: interrupted in the search for the best "
        r"progression after [\d,]+ priced; kept as analysis \d+ in .+, "
        r"json .+\n",
        err,
    ), err
    doc = strict((tmp_path / "a.json").read_text())
    assert (doc["status"], doc["unfinished"][:2]) == ("interrupted", ["best", "cross_check"])
    assert doc["search"]["interrupted"] and doc["proven"] is False
    assert "The progression shown is the best found of up to 8 steps" in flat(out)
    (best,) = doc["best"]
    assert best["goal_chance"] == pytest.approx(live(best["progression"]).goal_chance, abs=1e-12)
    assert re.search(
        r"^3\. Cross-check by simulation.*Not run: the analysis was interrupted "
        r"before the cross-check.*^4\. Per chip",
        out,
        re.M | re.S,
    )


@pytest.mark.parametrize(
    "error, status, outcome, message",
    [
        (KeyboardInterrupt, 130, "interrupted", "stopped by Ctrl+C"),
        (MemoryError("no room"), None, "failed", "MemoryError: no room"),  # raised on, as it was
    ],
    ids=["Ctrl+C", "failure"],
)
def test_a_search_ended_before_it_kept_anything_still_ends_its_row(
    tmp_path, monkeypatch, capsys, error, status, outcome, message
):
    # the ceiling comes first: what ends the command there leaves no search to keep
    from quindle_sim import cli
    from quindle_sim.best.finding import BestFinding

    def ended(self):
        raise error

    monkeypatch.setattr(BestFinding, "work_out_ceiling", ended)
    data = tmp_path / "data"
    argv = ["optimise", *map(str, amount_args(**AMOUNTS)), "--data-dir", str(data)]
    if status is None:
        with pytest.raises(type(error)):
            cli.main(argv)
    else:
        assert cli.main(argv) == status, capsys.readouterr()
    (row,) = journal(data)
    assert (row["kind"], row["outcome"], row["message"]) == ("optimise", outcome, message)
    assert row["ended_at"] is not None and row["details"] is None
