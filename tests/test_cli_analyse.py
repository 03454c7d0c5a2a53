"""`python -m quindle_sim analyse`, driven as a user does, held against the exact engine (quindle_sim.exact.plans),
the host's own functions and scipy's interval: the sections and their order, the
cross-check, the per-chip table, the host's section, the sweeps, JSON, CSV, charts, the
journal, and the refusals."""

import csv
import io
import json
import os
import re
import shlex
from pathlib import Path

import pytest
from scipy.stats import binomtest

import Oddsmill
import Quindle
from quindle_sim.exact import plans as odds
from support.clitools import COMMAND, PROG, journal, overriding, sim
from support.paths import ROOT

PLAN = dict(target="Wait dozen/column", wait=2)
CHIPS = [0.5, 1, 2, 25]


def full_analysis_args(folder):
    # A binding table limit (the stake 8 is above 6), a chip above the goal, two
    # progressions and a 3 x 2 sweep whose first values are the plan analysed in full.
    return [
        "analyse",
        "--target",
        PLAN["target"],
        "--wait",
        PLAN["wait"],
        "--progression",
        "1,2,4,8",
        "--progression",
        "1,3",
        "--base-unit",
        "1",
        "--balance",
        "100",
        "--goal",
        "20,10,30",
        "--max-loss",
        "60,30",
        "--table-limit",
        "6",
        "--chips",
        ",".join(map(str, CHIPS)),
        "--runs",
        "60",
        "--seed",
        "5",
        "--json",
        folder / "analysis.json",
        "--csv",
        folder / "analysis.csv",
        "--charts",
        folder / "charts",
    ]


@pytest.fixture(scope="module")
def full(tmp_path_factory):
    folder = tmp_path_factory.mktemp("analysis")
    result = sim(*full_analysis_args(folder), data_dir=folder / "data")
    assert result.stderr == ""
    return folder, result.stdout


def live(progression=(1, 2, 4, 8), goal=20, max_loss=60, base_unit=1):
    return odds.live_plan(base_unit, 100, goal, max_loss, list(progression), table_limit=6, **PLAN)


def sections(out):
    """{heading: lines}, in the order printed; headings are "N. title"."""
    found, current = {}, None
    for line in out.splitlines():
        heading = re.match(r"^(\d+)\. (.*)$", line)
        if heading:
            current = heading.group(2)
            assert int(heading.group(1)) == len(found) + 1, line
            found[current] = []
        elif current is not None and line.strip():
            found[current].append(line.strip())
    return found


def section(out, starts):
    (lines,) = [lines for title, lines in sections(out).items() if title.startswith(starts)]
    return lines


def pct(chance):
    return f"{100 * chance:.2f}"


def wilson(successes, trials):
    found = binomtest(successes, trials).proportion_ci(0.95, method="wilson")
    return found.low, found.high


# -- the sections -------------------------------------------------------------------------


def test_the_sections_come_in_order(full):
    _, out = full
    assert out.startswith("Analysis ")
    assert [title.split(":")[0].split(",")[0] for title in sections(out)] == [
        "Your plan",
        "How far from the best",
        "Cross-check by simulation",
        "Per chip of the table",
        "What the host's own analysis reports",
        "Progressions side by side",
        "Sweep of goal and loss limit",
    ]


def test_the_plan_section_gives_the_engines_exact_figures_and_notes(full):
    lines = section(full[1], "Your plan")
    plan = live()
    assert plan.chances["Table Limit"] > 0  # the table limit binds
    for word in odds.OUTCOME_WORDS:
        assert f"{word:<12} {pct(plan.chances[word]):>7} %" in lines
    assert f"Expected rounds with a bet: {plan.expected_rounds:.2f}" in lines
    assert f"Expected amount staked: {plan.expected_staked:.2f}" in lines
    assert (
        f"Expected final balance: {plan.expected_final_balance:.2f}, an expected loss of "
        f"{plan.expected_loss:.2f}"
    ) in lines
    assert (
        f"Loss per unit staked: {plan.loss_per_unit_staked:.5f} (the wheel's edge: 1/37 = 0.02703)"
    ) in lines
    assert f"States of the plan: {plan.states}" in lines
    notes = odds.notes(plan)
    assert lines[-len(notes) :] == notes
    assert any("changes no chance" in note for note in notes)
    assert any("not modelled" in note for note in notes)  # a wait target watches spins


def test_the_cross_check_reports_its_share_interval_and_verdict(full):
    folder, out = full
    lines = section(out, "Cross-check by simulation: 60 complete Quindle_Strategy runs")
    share = re.fullmatch(
        r"Reached the goal: (\d+) of 60 runs = (\S+) % \(95% interval (\S+) % "
        r"to (\S+) %\); the exact (\S+) % lies (inside|outside) it.*",
        lines[0],
    )
    assert share, lines[0]
    reached = int(share.group(1))
    low, high = wilson(reached, 60)
    exact = live().goal_chance
    assert share.group(2, 3, 4, 5) == (pct(reached / 60), pct(low), pct(high), pct(exact))
    assert share.group(6) == ("inside" if low <= exact <= high else "outside")
    counts = dict(re.findall(r"(Won|Lost|Table Limit|Tied) (\d+)", lines[1]))
    assert int(counts["Won"]) == reached and sum(map(int, counts.values())) == 60
    assert f"(exact {live().expected_rounds:.2f})" in lines[2]
    check = json.loads((folder / "analysis.json").read_text())["cross_check"]
    assert (check["runs_done"], check["reached_the_goal"], check["exact_in_interval"]) == (
        60,
        reached,
        share.group(6) == "inside",
    )
    assert check["outcomes"] == {word: int(n) for word, n in counts.items()}
    assert check["interval"] == pytest.approx([low, high])


def test_the_per_chip_table_and_best_chip_are_the_engines(full):
    lines = section(full[1], "Per chip of the table")
    table = odds.chip_table(CHIPS, 100, 20, 60, [1, 2, 4, 8], table_limit=6, **PLAN)
    rows = [line for line in lines if re.match(r"^\d", line)]
    assert len(rows) == len(CHIPS)
    for line, row in zip(rows, table.rows):
        cells = line.split()
        assert float(cells[0]) == row.chip
        assert line.split()[1] == ("yes" if row.eligible else "no:")
        c = row.live.chances
        assert f"{pct(c['Won'])} {pct(c['Lost'])}" in " ".join(cells)
        assert pct(c["Table Limit"]) in cells and str(row.live.states) in cells
        assert ("<- best" in line) == (row.chip == table.best_chip)
    assert "no: above the goal" in rows[3]
    best = next(row for row in table.rows if row.chip == table.best_chip)
    assert lines[-1].startswith(
        f"Best chip: {best.chip}, which reaches the goal with {pct(best.live.goal_chance)} %"
    )


def test_the_host_section_shows_its_estimates_beside_the_fixed_plans_exact_value(full):
    lines = section(full[1], "What the host's own analysis reports")
    assert lines[0].startswith(
        "Not your plan: they simulate the module's fixed plan, two base units on 13-36"
    )
    assert "Please wait while calculating the optimal base unit ..." in lines
    # The same calls, with the wheel seeded alike, give the same estimates.
    Oddsmill.seed(5)
    estimates = [("base unit 1", Quindle.Quindle_Percentage(1, 100, 20, 60, None, True), 1)]
    estimates += [
        (f"chip {chip}", Quindle.Quindle_Percentage(chip, 100, 20, 60, None, True), chip)
        for chip in CHIPS
        if odds.is_eligible(chip, 100, 20, 60)
    ]
    shown = [line for line in lines if re.match(r"^(base unit|chip) ", line)]
    assert [line.split("  ")[0].strip() for line in shown] == [
        label for label, _, _ in estimates
    ] + ["chip 25"]
    for line, (label, percentage, chip) in zip(shown, estimates):
        low, high = wilson(round(percentage * 100), 10_000)
        fixed = odds.fixed_plan(chip, 100, 20, 60).goal_chance
        assert re.fullmatch(
            rf"{label} +{percentage:.2f} %  \(95% interval {pct(low)} % to "
            rf"{pct(high)} %\)  exact {pct(fixed)} %  \d+\.\d\d s",
            line,
        ), line
    assert shown[-1] == "chip 25          not eligible (above the goal)"
    by_chip = [(chip, percentage) for _, percentage, chip in estimates[1:]]
    answer = max(by_chip, key=lambda e: (e[1], -by_chip.index(e)))
    table = odds.chip_table(CHIPS, 100, 20, 60, [1, 2, 4, 8])
    best_fixed = odds.fixed_plan(table.best_fixed_chip, 100, 20, 60).goal_chance
    assert lines[-1] == (
        f"Quindle_Optimal_Base_Unit answers chip {answer[0]} at "
        f"{answer[1]:.2f} %; by the exact fixed plan the best is chip "
        f"{table.best_fixed_chip} ({pct(best_fixed)} %)"
    )


def test_progressions_side_by_side_and_the_sweep_of_goal_and_loss_limit(full):
    _, out = full
    rows = section(out, "Progressions side by side")[1:]
    for line, progression in zip(rows, [(1, 2, 4, 8), (1, 3)], strict=True):
        plan = live(progression)
        assert line.split()[:5] == [",".join(map(str, progression))] + [
            pct(plan.chances[word]) for word in odds.OUTCOME_WORDS
        ]
    lines = section(out, "Sweep of goal and loss limit")
    for progression in [(1, 2, 4, 8), (1, 3)]:
        at = lines.index(f"progression {','.join(map(str, progression))}")
        assert lines[at + 1].split()[-2:] == ["30", "60"]  # ascending, whatever the order given
        sweep = odds.sweep(1, 100, [10, 20, 30], [30, 60], list(progression), table_limit=6, **PLAN)
        for line, goal, chances in zip(lines[at + 2 : at + 5], [10, 20, 30], sweep.goal_chances()):
            assert line.split() == [str(goal)] + [pct(c) for c in chances]


def test_json_holds_what_was_printed_and_the_journal_keeps_it(full):
    folder, out = full
    doc = json.loads((folder / "analysis.json").read_text())
    assert doc["status"] == "done" and doc["unfinished"] == [] and doc["seed"] == 5
    assert doc["settings"]["goals"] == [20, 10, 30] and doc["settings"]["progressions"] == [
        [1, 2, 4, 8],
        [1, 3],
    ]
    assert doc["plan"]["chances"] == pytest.approx(live().chances, abs=1e-12)
    assert doc["plan"]["notes"] == odds.notes(live())
    assert sum(chance for _, chance in doc["plan"]["final_balances"]) == pytest.approx(1)
    assert [row["chip"] for row in doc["chips"]["rows"]] == CHIPS
    host = doc["host"]
    printed = re.findall(r"^   chip (\S+) +(\d+\.\d\d) %", out, re.M)
    assert [
        (str(row["chip"]), f"{row['estimate']['percentage']:.2f}")
        for row in host["chips"]
        if row["estimate"]
    ] == printed
    assert host["answer"]["chip"] in CHIPS and host["status"] == "done"
    for swept, progression in zip(doc["sweeps"], ([1, 2, 4, 8], [1, 3]), strict=True):
        sweep = odds.sweep(1, 100, [10, 20, 30], [30, 60], progression, table_limit=6, **PLAN)
        assert (swept["progression"], swept["goals"], swept["max_losses"]) == (
            progression,
            [10, 20, 30],
            [30, 60],
        )
        assert swept["goal_chances"] == [pytest.approx(row) for row in sweep.goal_chances()]
    assert doc["charts"] == re.findall(r"^Chart: (.+)$", out, re.M)
    (row,) = journal(folder / "data")
    assert (row["kind"], row["outcome"], row["run_id"]) == ("analyse", "done", doc["analysis"])
    assert (
        row["target"],
        row["wait"],
        row["progression"],
        row["goal"],
        row["max_loss"],
        row["table_limit"],
        row["seed"],
    ) == ("Wait dozen/column", 2, "1,2,4,8", 20, 60, 6, 5)
    assert json.loads(row["details"]) == doc and row["chart"] == str(folder / "charts")


def test_csv_has_one_row_per_figure_with_its_plan_and_settings(full):
    folder, _ = full
    rows = list(csv.DictReader(io.StringIO((folder / "analysis.csv").read_text())))
    assert list(rows[0]) == [
        "section",
        "plan",
        "figure",
        "value",
        "low",
        "high",
        "runs",
        "target",
        "wait",
        "progression",
        "base_unit",
        "balance",
        "goal",
        "max_loss",
        "table_limit",
        "seed",
    ]
    doc = json.loads((folder / "analysis.json").read_text())

    def find(**match):
        return [r for r in rows if all(r[k] == str(v) for k, v in match.items())]

    (won,) = find(section="plan", figure="chance Won")
    assert float(won["value"]) == doc["plan"]["chances"]["Won"]
    assert (won["target"], won["progression"], won["goal"], won["max_loss"]) == (
        "Wait dozen/column",
        "1,2,4,8",
        "20",
        "60",
    )
    (share,) = find(section="cross-check", figure="share reaching the goal")
    assert (float(share["low"]), float(share["high"]), share["runs"]) == (
        *doc["cross_check"]["interval"],
        "60",
    )
    assert [r["base_unit"] for r in find(section="per chip", figure="chance Won")] == [
        str(chip) for chip in CHIPS
    ]
    estimates = find(section="host", figure="Quindle_Optimal_Base_Unit estimate")
    assert {r["plan"] for r in estimates} == {"fixed"} and {r["target"] for r in estimates} == {""}
    assert len(estimates) == 3 and {r["runs"] for r in estimates} == {"10000"}
    sweep = find(section="sweep")
    assert len(sweep) == 2 * 3 * 2
    for r in sweep:
        expected = live(
            [int(s) for s in r["progression"].split(",")], int(r["goal"]), int(r["max_loss"])
        ).goal_chance
        assert float(r["value"]) == pytest.approx(expected, abs=1e-12)


def test_charts_are_one_png_per_picture_named_by_what_it_shows(full):
    folder, out = full
    charts = folder / "charts"
    assert sorted(p.name for p in charts.iterdir()) == [
        "ceiling-stake-per-balance.png",
        "final-balance-distribution.png",
        "goal-chance-best-plans.png",
        "goal-chance-heatmap-progression-1-2-4-8.png",
        "goal-chance-heatmap-progression-1-3.png",
        "goal-chance-per-chip.png",
    ]
    assert sorted(re.findall(r"^Chart: (.+)$", out, re.M)) == sorted(
        str(p) for p in charts.iterdir()
    )
    (folder / "new-file").touch()  # what the user's permissions give a new file
    usual = (folder / "new-file").stat().st_mode
    for written in [*charts.iterdir(), folder / "analysis.json", folder / "analysis.csv"]:
        assert written.stat().st_mode == usual, written
    for picture in charts.iterdir():
        assert picture.read_bytes().startswith(b"\x89PNG\r\n\x1a\n")


def test_the_readme_examples_run(tmp_path):
    text = (Path(ROOT) / "README.md").read_text().replace("\\\n", " ")
    examples = [
        shlex.split(line)[1:]
        for line in text.splitlines()
        if line.startswith(f"{COMMAND} analyse ")
    ]
    assert len(examples) == 3 and any("--goal" in e and "--charts" in e for e in examples)
    for example in examples:
        written = {"--charts", "--json", "--csv"}
        example = [
            str(tmp_path / arg) if previous in written else arg
            for previous, arg in zip([None] + example, example)
        ]
        sim(*overriding(example, "--runs", "20"), data_dir=tmp_path)
    assert len(list(tmp_path.glob("odds-charts/*.png"))) == 6


# -- other settings ---------------------------------------------------------------------------


def without_times(out):
    # the sentence on the quick search for the best progression holds its time
    out = re.sub(r"^   The best progression: .*?\n\n", "", out, flags=re.M | re.S)
    return re.sub(r"\d+\.\d+ s$|^Analysis \d+|analysis \d+", "", out, flags=re.M)


def test_a_seed_repeats_the_analysis_and_the_target_changes_no_exact_figure(tmp_path):
    args = [
        "analyse",
        "--chips",
        "1",
        "--goal",
        "10",
        "--max-loss",
        "30",
        "--seed",
        "9",
        "--runs",
        "40",
        "--progression",
        "1,2",
    ]
    first, second = (
        sim(*args, "--target", "FTW Dozen", data_dir=tmp_path).stdout for _ in range(2)
    )
    assert without_times(first) == without_times(second)
    waiting = sim(*args, "--target", "Second column", "--wait", "4", data_dir=tmp_path).stdout
    exact = section(first, "Your plan")
    assert "not modelled" not in " ".join(exact)  # FTW watches no spin before a bet
    assert section(waiting, "Your plan") == exact[:-1] + [
        next(
            n
            for n in odds.notes(odds.live_plan(1, 100, 10, 30, [1, 2], target=4, wait=4))
            if "not modelled" in n
        ),
        exact[-1],
    ]


def test_no_cross_check_and_no_eligible_chip(tmp_path):
    out = sim(
        "analyse",
        "--chips",
        "25,50",
        "--base-unit",
        "25",
        "--progression",
        "1",
        "--goal",
        "20",
        "--max-loss",
        "50",
        "--runs",
        "0",
        "--json",
        tmp_path / "a.json",
        data_dir=tmp_path,
    ).stdout
    assert "3. Cross-check by simulation: none (--runs 0)" in out
    assert "Best chip: none; no chip is eligible" in out
    assert (
        "Quindle_Optimal_Base_Unit answers chip 25 at 0.00 % (no chip is eligible: the "
        "host then answers its first chip with 0.00 %)"
    ) in out
    doc = json.loads((tmp_path / "a.json").read_text())
    assert doc["cross_check"] is None and doc["chips"]["best_chip"] is None
    assert [row["estimate"] for row in doc["host"]["chips"]] == [None, None]


def test_a_fixed_plan_with_too_many_states_is_shown_as_not_worked_out(tmp_path):
    with pytest.raises(ValueError):
        odds.fixed_plan(0.1, 1000, 200, 600)
    out = sim(
        "analyse",
        "--chips",
        "0.1,5",
        "--base-unit",
        "5",
        "--balance",
        "1000",
        "--goal",
        "200",
        "--max-loss",
        "600",
        "--runs",
        "0",
        "--seed",
        "2",
        data_dir=tmp_path,
    ).stdout
    assert re.search(r"^   chip 0\.1 .*  exact: not worked out \(too many states\)  ", out, re.M)
    assert "by the exact fixed plan the best of the chips worked out is chip 5" in out


# -- refusals -----------------------------------------------------------------------------------

REFUSED = [
    (
        ["--chips", "1,5", "--base-unit", "1.5", "--progression", "2", "--progression", "1"],
        "--base-unit: the stake 1.5 (1 x 1.5) cannot be made from the chips 1,5",
    ),
    (["--goal", "10,x,30"], "--goal: value 2 of '10,x,30': 'x' is not a number"),
    (["--goal", "10,,30"], "--goal: value 2 of '10,,30' is empty"),
    (["--goal", "10,-5"], "--goal: value 2 of '10,-5': '-5' is not allowed"),
    (["--goal", "10,20,10"], "--goal: '10,20,10' names 10 twice"),
    (["--max-loss", "30,500"], "--max-loss: 500 is above the balance 100"),
    (["--max-loss", "60,0.5"], "--max-loss: 0.5 is below the first stake 1"),
    (["--progression", "1,2", "--progression", "1,2"], "--progression: 1,2 is given twice"),
    (["--progression", "1", "--progression", "1,a"], "--progression: step 2 of '1,a', 'a',"),
    (
        ["--form", "docs/sample_form.json", "--progression", "1"],
        "--progression: cannot be given with --form",
    ),
    (["--runs", "-1"], "--runs: '-1' is below 0"),
    (["--runs", "many"], "--runs: 'many' is not a number"),
    (["--wait", "0"], '--wait: 0 is not allowed with "Wait dozen/column"'),
    (["--charts", "OUT/est.png"], "--charts: OUT/est.png names a PNG file; give a folder"),
    (["--json", "OUT/a", "--csv", "OUT/a"], "--csv: OUT/a is also the --json file"),
    (
        ["--base-unit", "0.01", "--chips", "0.01", "--balance", "10000", "--goal", "5000"],
        "--base-unit: the exact odds of progression 1,2,4,8 at base unit 0.01, balance 10000, "
        "goal 5000 and loss limit 10000: the live plan has more than 1000000 states",
    ),
]


@pytest.mark.parametrize("arguments, named", REFUSED, ids=[" ".join(a) for a, _ in REFUSED])
def test_a_bad_setting_is_refused_with_one_line_before_anything_runs(tmp_path, arguments, named):
    fill = lambda text: text.replace("OUT/", str(tmp_path) + os.sep)  # noqa: E731
    result = sim("analyse", *map(fill, arguments), data_dir=tmp_path / "data", check=False)
    assert result.returncode == 2 and result.stdout == "", result.stdout + result.stderr
    assert len(result.stderr.splitlines()) == 1, result.stderr
    assert result.stderr.startswith(f"{PROG} analyse: error: ")
    assert fill(named) in result.stderr, result.stderr
    assert sorted(p.name for p in tmp_path.iterdir()) == []  # no data folder, no files


def test_a_run_the_table_ends_with_an_error_is_left_out_of_the_cross_check(monkeypatch, tmp_path):
    # As at "Stake_us", whose screen shows one result, when an FTW run asks for an older one.
    import Velmora
    from quindle_sim.analyse.crosscheck import CrossCheck
    from quindle_sim.analyse.figures import Exact
    from quindle_sim.analyse.report import cross_check_result
    from quindle_sim.console.progress import Progress
    from quindle_sim.settings.plan import Plan
    from quindle_sim.settings.setting import Settings

    own = Quindle.Quindle_Strategy
    played = []

    def strategy(*args):
        played.append(args)
        if len(played) == 2:
            raise IndexError("table 'x'/'y' shows 1 result(s); place 2 was asked")
        return own(*args)

    monkeypatch.setattr(Quindle, "Quindle_Strategy", strategy)
    Velmora.reset()
    Velmora.configure(data_dir=tmp_path)
    settings = Settings(chips=[1], table_limit=500, plan=Plan("FTW Dozen", 0, [1, 2]))
    check = CrossCheck(settings, 4, seed=1)
    try:
        check.run(Progress(io.StringIO()))
    finally:
        Velmora.reset()
    assert (check.done, check.attempted, [n for n, _ in check.errors]) == (3, 4, [1])
    assert Quindle.Velmora is Velmora and not list(tmp_path.iterdir())  # nothing stored
    plan = odds.live_plan(1, 100, 20, 100, [1, 2])
    lines = cross_check_result(check, Exact(plan, None, (), None, None, (plan,), ()), False)
    assert lines[0].endswith(
        "1 run(s) ended with an error of the host's table and are left "
        "out (run 1: IndexError: table 'x'/'y' shows 1 result(s); place "
        "2 was asked)"
    )
    assert re.match(r" *Reached the goal: \d of 3 runs", lines[1])


def test_a_long_progression_keeps_the_columns_of_how_far_from_the_best(tmp_path):
    steps = ",".join(["1"] * 30 + ["2"] * 30)  # 119 characters
    out = sim(
        "analyse", "--progression", steps, "--runs", "0", "--no-host-analysis", data_dir=tmp_path
    ).stdout
    section = out.split("\n2. ", 1)[1].split("\n\n", 1)[0].splitlines()
    table = [line for line in section[1:] if re.search(r" -?\d+\.\d\d$", line)] + [section[1]]
    assert len(table) == 5 and any("your plan: 1,1,1,1" in line for line in table), section
    assert len({len(line) for line in table}) == 1, table  # right-aligned: one width
    assert all(len(line) <= 96 for line in table), (
        table
    )  # the text's width (quindle_sim.best.report)
    assert " (60 steps)" in out  # the whole list is in the JSON and CSV
