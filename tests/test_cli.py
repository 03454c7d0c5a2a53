"""The command-line tool, driven as a user would: in a subprocess from the repository root."""

import csv
import datetime
import io
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import pytest

from support.clitools import (
    COMMAND,
    CONSOLE_COMMAND,
    FAST,
    PROG,
    check_run_against_its_files,
    journal,
    overriding,
    reported_path,
    reported_run,
    round_lines,
    sim,
    sim_as_nobody,
    sim_env,
    start_sim,
)
from support.fresh_python import run_python
from support.paths import ROOT

SAMPLE_FORM = Path(ROOT) / "docs" / "sample_form.json"
SAMPLE_PAGE = Path(ROOT) / "tests" / "fixtures" / "installer"
QUICK = ("--goal", "5", "--no-chart", *FAST)  # a short run without a chart


def parser_actions(*command):
    sys.path.insert(0, ROOT)
    from quindle_sim.cli import build_parser
    from quindle_sim.console.parser import subcommands

    parser = build_parser()
    for name in command:
        parser = subcommands(parser).choices[name]
    return parser._actions


@pytest.mark.parametrize(
    "command",
    [
        ("play",),
        ("analyse",),
        ("optimise",),
        ("runs",),
        ("runs", "list"),
        ("runs", "show"),
        ("runs", "export"),
        ("form",),
        ("form", "write"),
        ("install-page",),
    ],
)
def test_help_explains_every_option(command):
    text = sim(*command, "--help").stdout
    assert text.startswith(f"usage: {PROG} {' '.join(command)}")
    assert "%%" not in text
    for action in parser_actions(*command):
        assert action.help, f"{action.option_strings or action.dest} has no help"
        first_words = " ".join(action.help.split()[:3]).replace("%%", "%")
        assert first_words in " ".join(text.split()), action.help


@pytest.mark.parametrize(
    "args, status, stream, said",
    [
        (["--help"], 0, "stdout", f"usage: {COMMAND} [-h] [--version] COMMAND ...\n"),
        (["--version"], 0, "stdout", f"{COMMAND} 0."),
        (["play", "--help"], 0, "stdout", f"usage: {COMMAND} play [-h] "),
        (
            ["play", "--goal", "x"],
            2,
            "stderr",
            f"{COMMAND} play: error: --goal: 'x' is not a number",
        ),
        (["runs", "show", "x"], 2, "stderr", f"{COMMAND} runs show: error: RUN_ID: 'x' "),
    ],
)
def test_the_console_command_names_itself_as_it_was_started(tmp_path, args, status, stream, said):
    result = subprocess.run(
        [CONSOLE_COMMAND, *args],
        capture_output=True,
        text=True,
        cwd=tmp_path,
        env=sim_env(tmp_path / "data"),
        timeout=120,
    )
    assert result.returncode == status, result.stdout + result.stderr
    assert getattr(result, stream).startswith(said), result.stdout + result.stderr
    if status == 2:  # the refusal points at the help of the command it names
        command = said.split(":")[0]
        assert result.stderr.endswith(f" (see {command} --help)\n"), result.stderr


def test_the_console_commands_entry_holds_a_stop_until_the_tool_can_take_it(tmp_path):
    # What the launcher pip makes does: import the entry, then call it. The handlers must
    # be in place at the import, before anything of the tool loads.
    code = """
import signal, sys
from quindle_sim.__main__ import console
from quindle_sim.console import stop_signals
assert signal.getsignal(signal.SIGINT) is stop_signals._handler, signal.getsignal(signal.SIGINT)
assert "quindle_sim.cli" not in sys.modules
signal.raise_signal(signal.SIGINT)  # held
sys.argv = ["quindle", "runs"]
sys.exit(console())
"""
    result = run_python(code=code, path=[ROOT], cwd=tmp_path, env=sim_env(tmp_path / "data"))
    assert (result.returncode, result.stdout, result.stderr) == (130, "", "quindle: interrupted\n")
    assert not (tmp_path / "data").exists()


def test_play_reports_its_own_run_and_records_every_setting(tmp_path):
    result = sim(
        "play",
        "--seed",
        "11",
        "--target",
        "FTW Column",
        "--progression",
        "1,2,4",
        "--balance",
        "100",
        "--goal",
        "10",
        "--max-loss",
        "50",
        "--chips",
        "0.5,1,5",
        "--table-limit",
        "200",
        *FAST,
        data_dir=tmp_path,
    )
    out = result.stdout
    row = check_run_against_its_files(tmp_path, out)
    assert {
        k: row[k]
        for k in (
            "kind",
            "casino",
            "table_name",
            "currency",
            "target",
            "wait",
            "progression",
            "base_unit",
            "balance",
            "goal",
            "max_loss",
            "table_limit",
            "chips",
            "seed",
            "speed",
            "timing",
        )
    } == {
        "kind": "play",
        "casino": "Demo Casino",
        "table_name": "Table 1",
        "currency": "EUR",
        "target": "FTW Column",
        "wait": 0,
        "progression": "1,2,4",
        "base_unit": 1,
        "balance": 100,
        "goal": 10,
        "max_loss": 50,
        "table_limit": 200,
        "chips": "0.5,1,5",
        "seed": 11,
        "speed": "inf",
        "timing": "15,20,5",
    }
    started, ended = (datetime.datetime.fromisoformat(row[k]) for k in ("started_at", "ended_at"))
    assert started.tzinfo is not None and started <= ended
    assert re.search(r"^Duration: \d+:\d\d:\d\d of simulated table time", out, re.M)
    assert row["total_time"] in out and row["table_seconds"] >= 40 * row["rounds"]
    assert "Seed 11\n" in out and "the clock does not wait" in out
    assert "\x1b[" not in out and result.stderr == ""  # not a terminal: plain lines only
    assert out.count(str(reported_path(out, "Chart"))) == 1


def test_a_drawn_seed_is_shown_and_replays_the_run_at_any_speed(tmp_path):
    first = sim("play", "--target", "First column", "--wait", "2", *QUICK, data_dir=tmp_path).stdout
    seed = re.search(r"^Seed (\d+) \(drawn; replay this run with --seed \1\)$", first, re.M)
    assert seed, first
    again = sim(
        "play",
        "--target",
        "First column",
        "--wait",
        "2",
        "--goal",
        "5",
        "--no-chart",
        "--seed",
        seed.group(1),
        "--speed",
        "1e5",
        data_dir=tmp_path,
    ).stdout

    def played(out):
        return (
            round_lines(out),
            re.findall(r"^Outcome: .*$", out, re.M),
            re.findall(r"^Duration: (.*) of simulated table time", out, re.M),
        )

    assert played(again) == played(first) and round_lines(first)
    first_row, again_row = journal(tmp_path)
    assert first_row["seed"] == again_row["seed"] == int(seed.group(1))
    assert first_row["total_time"] == again_row["total_time"]


def test_play_takes_the_settings_from_a_form_file(tmp_path):
    before = SAMPLE_FORM.read_bytes()
    out = sim("play", "--form", SAMPLE_FORM, "--seed", "3", *QUICK, data_dir=tmp_path).stdout
    assert {line.split()[4] + " " + line.split()[5] for line in round_lines(out)} == {"column 2"}
    assert "Plan: Second column, wait 3, progression 1,2,4" in out
    row = journal(tmp_path, reported_run(out))
    assert (row["target"], row["wait"], row["progression"], row["form"]) == (
        "Second column",
        3,
        "1,2,4",
        str(SAMPLE_FORM),
    )
    assert SAMPLE_FORM.read_bytes() == before  # the run consumed a copy of its own


def test_play_waits_for_the_saved_form_says_so_once_and_uses_it(tmp_path):
    player = start_sim("play", "--saved-form", "--seed", "5", *QUICK, data_dir=tmp_path)
    try:
        # the run is shown once its plan has come: a run that gets none is not kept
        line = player.stdout.readline()
        assert line.startswith("Waiting for a form at "), line
        form = Path(line.split(" at ", 1)[1].split(" (")[0])
        assert form == tmp_path / "appdata" / "Ostrevan_Roulette" / "form_data.txt"
        sim("form", "write", "--target", "FTW Column", "--progression", "1,2", data_dir=tmp_path)
        out, err = player.communicate(timeout=60)
    finally:
        player.kill()
    assert player.returncode == 0, err
    assert "Waiting for a form" not in out and out.startswith("Run 1 on ")
    assert out.splitlines()[1] == "Plan: FTW Column, progression 1,2"
    assert {line.split()[4] for line in round_lines(out)} == {"column"}
    assert json.loads(form.read_text())["option_menu_quindle"] == "FTW Column"  # left in place


def test_saved_form_wait_ends_after_the_timeout(tmp_path):
    result = sim(
        "play", "--saved-form", "--form-timeout", "0.3", *FAST, data_dir=tmp_path, check=False
    )
    assert result.returncode == 1
    assert result.stderr.strip().endswith("within 0.3 s; nothing was played")
    assert result.stdout.count("Waiting for a form at ") == 1
    assert journal(tmp_path) == [] and "Run " not in result.stdout  # no run id it did not keep


def test_a_form_waiting_in_the_saved_form_folder_is_used_and_emptied(tmp_path):
    sim(
        "form",
        "write",
        "--target",
        "Third twelve",
        "--wait",
        "0",
        "--progression",
        "2",
        data_dir=tmp_path,
    )
    out = sim("play", "--saved-form", "--seed", "2", *QUICK, data_dir=tmp_path).stdout
    assert {line.split()[4] + " " + line.split()[5] for line in round_lines(out)} == {"dozen 3"}
    assert (tmp_path / "appdata" / "Ostrevan_Roulette" / "form_data.txt").read_text() == ""


FORMS = {
    "missing": None,
    "empty": "",
    "not JSON": "{bad",
    "a list": "[1, 2]",
    "no QL_progs": json.dumps({"option_menu_quindle": "First twelve", "qlWait": ""}),
    "a word in QL_progs": json.dumps(
        {"option_menu_quindle": "First twelve", "qlWait": "", "QL_progs": "1,a,4"}
    ),
    "an unknown target": json.dumps({"option_menu_quindle": "Red", "QL_progs": "1"}),
    "wait 0 for a miss streak": json.dumps(
        {"option_menu_quindle": "Wait dozen/column", "qlWait": "0", "QL_progs": "1,2"}
    ),
    "wait 13": json.dumps(
        {"option_menu_quindle": "First column", "qlWait": "13", "QL_progs": "1,2"}
    ),
}

REFUSED = [
    # (arguments, what the one line must name)
    (["--progression", "a"], "--progression: 'a' is not a whole number above 0"),
    (["--progression", "1.5,3"], "'1.5', is not a whole number"),
    (["--progression", ""], "--progression: the progression is empty"),
    (["--progression", "0"], "'0' is not a whole number above 0"),
    (["--progression", "1,,2"], "step 2 of '1,,2' is empty"),
    (["--progression", "-1,2"], "step 1 of '-1,2', '-1', is not a whole number"),
    (["--balance", "-50"], "--balance: '-50' is not allowed"),
    (["--balance", "0"], "--balance: '0' is not allowed"),
    (["--balance", "100.005"], "--balance: '100.005' has more than two decimals"),
    (["--base-unit", "0"], "--base-unit: '0' is not allowed"),
    (["--wait", "0"], '--wait: 0 is not allowed with "Wait dozen/column"'),
    (["--wait", "-1"], "--wait: '-1' is below 0"),
    (["--table-limit", "0"], "--table-limit: '0' is not allowed"),
    (["--table-limit", "0.5"], "--table-limit: 0.5 is below the first stake 1"),
    (["--chips", ""], "--chips: no chip values given"),
    (["--chips", "0,-1"], "--chips: chip '0' is not allowed"),
    (["--chips", "1,5", "--base-unit", "0.3"], "--base-unit: the stake 0.3"),
    (["--goal", "0"], "--goal: '0' is not allowed"),
    (["--goal", "-5"], "--goal: '-5' is not allowed"),
    (["--max-loss", "500"], "--max-loss: 500 is above the balance 100"),
    (["--max-loss", "0.5"], "--max-loss: 0.5 is below the first stake 1"),
    (["--seed", "x"], "--seed: 'x' is not a number"),
    (["--speed", "0"], "--speed: '0' is not allowed"),
    (["--to", "nobody"], "--to: 'nobody' is not a mail address"),
    (["--target", "Red"], "--target: invalid choice: 'Red'"),
    (["--form", "FORM", "--target", "First twelve"], "--target: cannot be given with --form"),
    (["--data-dir", "A_FILE"], "--data-dir: A_FILE is a file, not a folder"),
] + [
    (["--form", f"FORM:{name}"], text)
    for name, text in [
        ("missing", "no such file"),
        ("empty", "is empty"),
        ("not JSON", "is not valid JSON"),
        ("a list", "holds a JSON list, not an object"),
        ("no QL_progs", "QL_progs: is missing"),
        ("a word in QL_progs", "QL_progs: step 2 of '1,a,4', 'a',"),
        ("an unknown target", "option_menu_quindle: the target 'Red'; it must be one of"),
        ("wait 0 for a miss streak", 'qlWait: 0 is not allowed with "Wait dozen/column"'),
        ("wait 13", "qlWait: '13' is above 12"),
    ]
]


@pytest.mark.parametrize("arguments, named", REFUSED, ids=[" ".join(a) for a, _ in REFUSED])
def test_play_refuses_a_bad_setting_with_one_line_before_anything_runs(tmp_path, arguments, named):
    data_dir = tmp_path / "data"
    a_file = tmp_path / "A_FILE"
    a_file.write_text("")
    form = tmp_path / "form.json"
    values = []
    for value in arguments:
        if value.startswith("FORM"):
            content = FORMS.get(value.partition(":")[2], "{}")
            if content is not None:
                form.write_text(content)
            value = str(form)
        values.append(str(a_file) if value == "A_FILE" else value)
    named = named.replace("A_FILE", str(a_file))
    result = sim("play", *values, *FAST, data_dir=data_dir, check=False)
    assert result.returncode == 2, result.stdout + result.stderr
    assert result.stdout == "" and len(result.stderr.splitlines()) == 1, result.stderr
    assert result.stderr.startswith(f"{PROG} play: error: ") and named in result.stderr
    assert not data_dir.exists()


@pytest.mark.parametrize(
    "command, env, named",
    [
        (["play"], {"QUINDLE_FROM_ADDR": "reports"}, "QUINDLE_FROM_ADDR: 'reports' is not a mail"),
        (["play"], {"VELMORA_DATA_DIR": "A_FILE"}, "VELMORA_DATA_DIR: A_FILE is a file"),
        (["analyse", "--balance", "-50"], {}, "--balance: '-50' is not allowed"),
        (["analyse", "--base-unit", "0"], {}, "--base-unit: '0' is not allowed"),
        (["analyse", "--seed", "1.5"], {}, "--seed: '1.5' is not a whole number"),
        (["analyse", "--json", "NO_FOLDER/x.json"], {}, "--json: the folder NO_FOLDER does not"),
        (["runs", "--json"], {}, "--json: is for `runs export`"),
        (["runs", "--data-dir", "A_FILE"], {}, "--data-dir: A_FILE is a file"),
        (["form", "write", "--wait", "0"], {}, '--wait: 0 is not allowed with "Wait dozen/column"'),
        (["install-page", "EMPTY"], {}, "FOLDER: EMPTY has no index.html and no scripts.js"),
        (["play", "--saved-form", "--wait", "3"], {}, "--wait: cannot be given with --saved-form"),
    ],
)
def test_other_refusals(tmp_path, command, env, named):
    (tmp_path / "A_FILE").write_text("")
    (tmp_path / "EMPTY").mkdir()

    def fill(text):
        return (
            text.replace("A_FILE", str(tmp_path / "A_FILE"))
            .replace("NO_FOLDER", str(tmp_path / "no"))
            .replace("EMPTY", str(tmp_path / "EMPTY"))
        )

    environment = sim_env(tmp_path / "data", **{k: fill(v) for k, v in env.items()})
    result = sim(*map(fill, command), env=environment, check=False)
    assert result.returncode == 2 and result.stdout == "", result.stdout + result.stderr
    assert len(result.stderr.splitlines()) == 1 and fill(named) in result.stderr, result.stderr
    assert not (tmp_path / "data" / "velmora.sqlite3").exists()


@pytest.mark.parametrize(
    "in_the_way, named",
    [
        ("outbox", "outbox is a file, not a folder"),
        ("velmora.sqlite3", "VELMORA_DATA_DIR: cannot write the database"),
    ],
)
def test_an_unusable_data_folder_is_found_before_the_first_round(tmp_path, in_the_way, named):
    if in_the_way == "outbox":
        (tmp_path / in_the_way).write_text("a file where the outbox folder goes")
    else:
        (tmp_path / in_the_way).mkdir()  # a folder where the database goes
    result = sim("play", *QUICK, data_dir=tmp_path, check=False)
    assert result.returncode == 2 and result.stdout == ""
    assert len(result.stderr.splitlines()) == 1 and named in result.stderr, result.stderr
    assert not list((tmp_path / "charts").glob("*")) and not list(tmp_path.glob("*.sqlite3-*"))


def test_a_run_the_table_fails_ends_with_one_line_and_is_kept_as_failed(tmp_path):
    # At Stake_us the screen shows one result; with seed 23 it is a 0, so the
    # FTW rule asks for the result before it, which that table cannot show.
    result = sim(
        "play",
        "--casino",
        "Stake_us",
        "--target",
        "FTW Dozen",
        "--seed",
        "23",
        *FAST,
        data_dir=tmp_path,
        check=False,
    )
    assert result.returncode == 1, result.stdout + result.stderr
    (line,) = result.stderr.splitlines()
    assert "the run failed: IndexError:" in line and "place 2 was asked" in line
    (row,) = journal(tmp_path)
    assert row["outcome"] == "failed" and "IndexError" in row["message"]


def test_a_python_without_the_build_gets_a_hint(tmp_path):
    result = sim("play", *QUICK, python=("-S",), data_dir=tmp_path, check=False)  # no site-packages
    assert result.returncode == 1 and result.stdout == ""
    assert "has no module" in result.stderr and "bash scripts/setup.sh" in result.stderr
    assert len(result.stderr.splitlines()) == 1


@pytest.fixture(scope="module")
def three_runs(tmp_path_factory):
    folder = tmp_path_factory.mktemp("runs")
    for target, seed in [("First twelve", 1), ("FTW Dozen", 2), ("First twelve", 3)]:
        sim("play", "--target", target, "--wait", "0", "--seed", seed, *QUICK, data_dir=folder)
    return folder


def test_runs_lists_newest_first_and_filters_by_setting(three_runs):
    def listed(*args):
        return [
            int(line.split()[0])
            for line in sim("runs", *args, data_dir=three_runs).stdout.splitlines()[1:]
        ]

    assert listed() == [3, 2, 1]
    assert listed("--target", "First twelve") == [3, 1]
    assert listed("--seed", "2", "--goal", "5") == [2]
    assert listed("--goal", "6") == [] and listed("--limit", "1") == [3]
    won = [r["run_id"] for r in journal(three_runs) if r["outcome"] == "Won"]
    assert listed("--outcome", "Won") == won[::-1]


LISTED_IN_TEXT = ("progression", "chips", "timing")


def test_runs_export_as_json_and_csv_with_settings_and_series(three_runs, tmp_path):
    exported = json.loads(sim("runs", "export", "--json", data_dir=three_runs).stdout)
    assert [run["run_id"] for run in exported] == [3, 2, 1]
    for run in exported:
        row = journal(three_runs, run["run_id"])
        apart = ("spins", "balances", "details", *LISTED_IN_TEXT, "speed")
        assert {k: run[k] for k in row if k not in apart} == {
            k: v for k, v in row.items() if k not in apart
        }
        # the lists the journal keeps as text are JSON lists of numbers, as in analyse's JSON
        assert {k: run[k] for k in LISTED_IN_TEXT} == {
            k: [float(number) for number in row[k].split(",")] for k in LISTED_IN_TEXT
        }
        assert (run["speed"], row["speed"]) == (None, "inf")  # strict JSON has no Infinity
        assert run["balances"][-1] == run["final_balance"]
        assert (
            len(run["round_log"]) == len(run["spins"]) == len(run["balances"]) - 1 == run["rounds"]
        )
        # The wheel's numbers, as the round log has them, not the count of rounds.
        assert run["spins"] == [entry["number"] for entry in run["round_log"]]
        assert [entry["round"] for entry in run["round_log"]] == list(range(1, run["rounds"] + 1))
        assert run["balances"][1:] == [entry["balance"] for entry in run["round_log"]]
        assert run["round_log"][-1]["table_balance"] == run["table_balance"]
    output = tmp_path / "runs.csv"
    out = sim(
        "runs", "export", "--csv", "--output", output, "--target", "FTW Dozen", data_dir=three_runs
    ).stdout
    assert out == f"1 run(s) written to {output}\n"
    (row,) = csv.DictReader(io.StringIO(output.read_text()))
    assert row["target"] == "FTW Dozen" and json.loads(row["balances"]) == exported[1]["balances"]


def page_copy(tmp_path):
    folder = tmp_path / "page"
    # copy2, copytree's default, calls CopyFile2 on Windows, which Wine 8.0 lacks.
    shutil.copytree(SAMPLE_PAGE, folder, copy_function=shutil.copy)
    return folder


def test_install_page_check_and_remove_with_the_installers_own_functions(tmp_path):
    folder = page_copy(tmp_path)
    original = {name: (folder / name).read_text() for name in ("index.html", "scripts.js")}
    check = lambda: sim("install-page", folder, "--check").stdout  # noqa: E731
    assert check().count("missing") == 4 and "0 of 4 insertions present" in check()
    for _ in range(2):
        out = sim("install-page", folder).stdout
        assert out.count("inserted ") == 4 and "4 of 4 insertions made" in out
    assert check().count("present (2 copies)") == 4
    out = sim("install-page", folder, "--remove").stdout
    assert re.findall(r"^removed (\d+) copies ", out, re.M) == ["2"] * 4
    assert "\n8 block(s) removed from " in out
    assert check().count("missing") == 4
    for name, text in original.items():  # the page's own lines are all back, in order
        kept = [line for line in (folder / name).read_text().splitlines() if line.strip()]
        assert kept == [line for line in text.splitlines() if line.strip()]


def test_install_page_without_anchors_says_so_and_fails(tmp_path):
    (tmp_path / "index.html").write_text("<html></html>\n")
    (tmp_path / "scripts.js").write_text("// nothing here\n")
    result = sim("install-page", tmp_path, check=False)
    assert result.returncode == 1
    assert result.stdout.count("not found in file. Code not added.") == 4
    assert "0 of 4 insertions made" in result.stdout
    assert (tmp_path / "index.html").read_text() == "<html></html>\n"


def readme():
    return (Path(ROOT) / "README.md").read_text()


def test_readme_opens_with_the_title_and_the_two_commands():
    block = re.match(r"# Quindle\n\n```sh\n(.*?)```", readme(), re.S)
    assert block, "README.md must open with its title, then the commands"
    commands = [line.split("#")[0].strip() for line in block.group(1).splitlines() if line.strip()]
    assert commands == ["bash scripts/demo.sh", "bash scripts/test.sh"]
    assert "bash scripts/test.sh" in (Path(ROOT) / ".ci" / "run").read_text()


def test_readme_examples_run(tmp_path):
    text = readme()
    assert "tests/fixtures/installer" in text and "docs/sample_form.json" in text
    examples = [
        shlex.split(line)[1:] for line in text.splitlines() if line.startswith(f"{COMMAND} play ")
    ]
    assert any("--form" in example for example in examples)
    for example in examples:  # each with a goal quickly reached
        sim(*overriding(example, "--goal", "5", *FAST), data_dir=tmp_path)


def test_the_main_job_runs_the_commands_tested_here(tmp_path):
    demo = (Path(ROOT) / "scripts" / "demo.sh").read_text().replace("\\\n", " ")
    runs = [
        shlex.split(line)[1:]
        for line in demo.splitlines()
        if line.startswith(f".venv/bin/{COMMAND} ")
    ]
    assert [run[0] for run in runs] == ["play", "analyse", "optimise"]
    # all it keeps goes into sim-data, none of it into the user's own data folder
    data_dirs = [run[run.index("--data-dir") + 1] if "--data-dir" in run else None for run in runs]
    assert data_dirs == ["sim-data"] * len(runs)
    for run in runs:
        run = [arg.replace("sim-data", str(tmp_path)) for arg in run]
        extra = FAST if run[0] == "play" else ()
        sim(*run, *extra, data_dir=tmp_path)


@pytest.mark.skipif(os.name != "posix", reason="needs POSIX file permissions")
def test_a_read_only_data_folder_is_refused_before_the_first_round(tmp_path):
    folder = Path(tempfile.mkdtemp(prefix="read-only-"))  # reachable for an unprivileged user
    try:
        (folder / "charts").mkdir()
        folder.chmod(0o555)
        (folder / "charts").chmod(0o555)
        result = sim_as_nobody(
            ["play", "--data-dir", folder, "--speed", "inf"],
            cwd=folder,
            preload=(
                "quindle_sim.play.command",
                "quindle_sim.records.datadir",
                "quindle_sim.records.journal",
            ),
        )
        assert result.returncode == 2 and result.stdout == "", result.stdout + result.stderr
        assert result.stderr.startswith(f"{PROG} play: error: --data-dir: cannot ")
        assert "Permission denied" in result.stderr and len(result.stderr.splitlines()) == 1
        assert sorted(p.name for p in folder.iterdir()) == ["charts"]
    finally:
        folder.chmod(0o755)
        shutil.rmtree(folder)
