"""Refusals at the edges a player reaches: outputs aimed at what the tool keeps, numbers
out of range or written in other digits, options that clash, texts that leak internals.

Each case runs the command's main in this process and checks the one line, the exit
status and that no file of the data folder, the page or the output folder changed."""

import codecs
import hashlib
import json
import math
import os
import shutil
import sqlite3
from pathlib import Path

import pytest
from hypothesis import given, settings, strategies as st

from support.clitools import FAST, PROG, sim
from support.paths import ROOT

SAMPLE_FORM = Path(ROOT) / "docs" / "sample_form.json"
SAMPLE_PAGE = Path(ROOT) / "tests" / "fixtures" / "installer"
LEAKS = (
    "Traceback",
    "NoneType",
    "set_int_max_str_digits",
    "utf-8-sig",
    "live_chain(",
    "Decimal",
    "InvalidOperation",
    "OverflowError",
)


@pytest.fixture(scope="module")
def recorded(tmp_path_factory):
    """A data folder after one run (database, mail, chart) and a saved form."""
    data = tmp_path_factory.mktemp("recorded") / "data"
    sim("play", "--seed", "1", "--goal", "5", *FAST, data_dir=data)
    sim("form", "write", data_dir=data)
    assert {p.name for p in data.iterdir()} >= {"velmora.sqlite3", "outbox", "charts", "appdata"}
    return data


@pytest.fixture
def world(recorded, tmp_path, monkeypatch):
    """This test's copy of the data folder, a page and an output folder, as the
    working folder and $VELMORA_DATA_DIR."""
    shutil.copytree(recorded, tmp_path / "data", copy_function=shutil.copy)
    shutil.copytree(SAMPLE_PAGE, tmp_path / "page", copy_function=shutil.copy)
    (tmp_path / "out").mkdir()
    (tmp_path / "out" / "old.json").write_text("[]\n")
    (tmp_path / "notdb").mkdir()  # a data folder whose database is none
    (tmp_path / "notdb" / "velmora.sqlite3").write_text("not a database\n")
    for name in ("VELMORA_DATA_DIR", "QUINDLE_FROM_ADDR", "COLUMNS"):
        monkeypatch.delenv(name, raising=False)
    monkeypatch.setenv("VELMORA_DATA_DIR", str(tmp_path / "data"))
    monkeypatch.chdir(tmp_path)
    return tmp_path


def snapshot(folder: Path) -> dict:
    return {
        str(p.relative_to(folder)): hashlib.sha256(p.read_bytes()).hexdigest()
        if p.is_file()
        else "folder"
        for p in sorted(folder.rglob("*"))
    }


def run_main(argv) -> int:
    from quindle_sim.cli import main

    try:
        return main(argv)
    except SystemExit as exit_:
        return exit_.code


def form(world, content: str | bytes, name="form.json") -> str:
    path = world / "out" / name
    (path.write_bytes if isinstance(content, bytes) else path.write_text)(content)
    return str(path)


# (command line, what the one line names); DATA, OUT, PAGE and FORM:... are filled in.
REFUSED = [
    # outputs onto what the tool keeps
    (
        "analyse --json DATA/velmora.sqlite3",
        "--json: DATA/velmora.sqlite3 is the data folder's database",
    ),
    ("analyse --csv DATA/velmora.sqlite3", "--csv: DATA/velmora.sqlite3 is the data folder's"),
    ("runs export --output DATA/velmora.sqlite3", "--output: DATA/velmora.sqlite3 is the data"),
    ("form write --file DATA/velmora.sqlite3", "--file: DATA/velmora.sqlite3 is the data"),
    ("analyse --json DATA/velmora.sqlite3-wal", "database's wal file"),
    ("runs export --output DATA/velmora.sqlite3-journal", "database's journal file"),
    ("analyse --csv DATA/outbox/../velmora.sqlite3", "is the data folder's database"),
    ("analyse --json DATA/outbox/report.json", "is in the data folder's outbox folder"),
    ("runs export --output DATA/appdata/runs.json", "is in the data folder's appdata folder"),
    ("form write --file DATA/appdata/Ostrevan_Roulette/form_data.txt", "appdata folder"),
    ("analyse --charts DATA/charts", "--charts: DATA/charts is in the data folder's charts"),
    ("analyse --charts DATA/charts/mine", "is in the data folder's charts folder"),
    ("optimise --json DATA/velmora.sqlite3", "--json: DATA/velmora.sqlite3 is the data folder's"),
    ("optimise --charts DATA/charts", "--charts: DATA/charts is in the data folder's charts"),
    ("analyse --json OUT", "--json: OUT is a folder; give a file name"),
    *(
        [("analyse --json DATA/Velmora.SQLite3", "is the data folder's database")]
        if os.name == "nt"
        else []
    ),  # Windows names ignore case
    # empty paths
    ("play --data-dir=", "--data-dir: an empty path is not allowed"),
    ("analyse --charts=", "--charts: an empty path is not allowed"),
    ("analyse --json=", "--json: an empty path is not allowed"),
    ("runs export --output=", "--output: an empty path is not allowed"),
    ("form write --file=", "--file: an empty path is not allowed"),
    ("play --form=", "--form: an empty path is not allowed"),
    ("install-page ", "FOLDER: an empty path is not allowed"),
    # numbers
    ("play --balance 1e19", "--balance: '1e19' is above 1000000000000 (10^12)"),
    ("runs --goal 1e308", "--goal: '1e308' is above 1000000000000"),
    ("analyse --max-loss 10,1e999999999", "--max-loss: value 2 of '10,1e999999999': "),
    ("play --balance 1e18 --base-unit 0.5", "--balance: '1e18' is above"),
    (
        "play --seed 9223372036854775808",
        "--seed: '9223372036854775808' is above 9223372036854775807; give a whole number from 0 to",
    ),
    ("runs --limit " + "9" * 5000, "--limit: '99999999"),
    ("analyse --runs " + "1" * 5000, "--runs: '11111111"),
    ("play --speed 1e-300", "--speed: '1e-300' is not allowed; give a number from 0.01 to"),
    ("play --speed nan", "--speed: 'nan' is not allowed"),
    (
        "play --table-timing 1e308,1e308,1e308",
        "--table-timing: '1e308,1e308,1e308' is not "
        "allowed; give three numbers of seconds from 0 "
        "to 3600",
    ),
    ("play --balance １００", "--balance: '１００' is not a number"),
    ("play --balance 1_00", "--balance: '1_00' is not a number"),
    ("play --chips 1,５", "--chips: chip '５' is not a number"),
    ("play --progression １,2", "--progression: step 1 of '１,2', '１', is not a whole number"),
    ("play --progression 1_00", "--progression: '1_00' is not a whole number"),
    ("analyse --progression 1,99999999999999999999", "--progression: step 2 of"),
    ("play --wait ３", "--wait: '３' is not a number"),
    # clashes and the right option
    ("play --form FORM:sample --saved-form", "--saved-form: cannot be given with --form"),
    ("play --form-timeout 3", "--form-timeout: is for --saved-form"),
    ("play --balance 0.5", "--balance: 0.5 is below the first stake 1"),
    ("analyse --speed inf", "--speed: is for `play`, not for `analyse`"),
    # forms in the user's words
    ("play --form FORM:null", "holds JSON null, not an object"),
    ("play --form FORM:long-wait", "qlWait: a number of more than 30 digits is not a whole"),
    ("play --form FORM:nan-wait", "is not valid JSON (NaN is not a JSON value)"),
    ("play --form FORM:full-width-wait", "qlWait: '３' is not a whole number of spins"),
    ("play --form FORM:other-strategy", "option_menu_strategy: 'Sixline' is another strategy's"),
    ("play --form FORM:latin-1", "is not UTF-8 text"),
    (
        "play --saved-form SAVED:bom",
        "the saved form DATA/appdata/Ostrevan_Roulette/"
        "form_data.txt: starts with a UTF-8 byte-order mark",
    ),
    ("play --form FORM:deep", "holds lists or objects nested too deeply to read"),
    ("analyse --form FORM:deep", "holds lists or objects nested too deeply to read"),
    ("play --saved-form SAVED:deep", "form_data.txt: holds lists or objects nested too deeply"),
    # every output a place of its own, checked before anything else about it
    (
        "analyse --json OUT/x.json --charts OUT/x.json --runs 0",
        "--json: OUT/x.json is also the --charts folder",
    ),
    ("analyse --csv OUT/d/x --charts OUT/d/x", "--csv: OUT/d/x is also the --charts folder"),
    (
        "analyse --charts OUT/c --json OUT/c/goal-chance-per-chip.png",
        "--json: OUT/c/goal-chance-per-chip.png is also a picture --charts writes",
    ),
    ("optimise --csv OUT/b --charts OUT/b", "--csv: OUT/b is also the --charts folder"),
    ("analyse --json - --csv -", "--csv: - is standard output, which --json already writes"),
    ("optimise --json - --csv -", "--csv: - is standard output, which --json already writes"),
    ("analyse --charts -", "--charts: - (standard output) cannot take a folder of pictures"),
    # a missing folder is refused for every output alike
    ("form write --file OUT/nodir/f.json", "--file: the folder OUT/nodir does not exist"),
    ("analyse --json OUT/nodir/a.json", "--json: the folder OUT/nodir does not exist"),
    ("analyse --charts OUT/nodir/c", "--charts: the folder OUT/nodir does not exist"),
    ("optimise --csv OUT/nodir/b.csv", "--csv: the folder OUT/nodir does not exist"),
    ("runs export --output OUT/nodir/r.json", "--output: the folder OUT/nodir does not exist"),
    # data folders: nothing made beside a database that is none; one that is not there
    (
        "play --data-dir NOTDB",
        "--data-dir: cannot write the database NOTDB/velmora.sqlite3: file is not a database",
    ),
    ("analyse --data-dir NOTDB", "cannot write the database NOTDB/velmora.sqlite3"),
    ("runs --data-dir OUT/nonexist", "--data-dir: OUT/nonexist does not exist"),
    ("runs show 1 --data-dir OUT/nonexist", "--data-dir: OUT/nonexist does not exist"),
    # names the host shows and mails
    ("play --casino a\nb", "--casino: 'a\\nb' holds the control character U+000A"),
    ("play --table T\x1b[31mred", "--table: 'T\\x1b[31mred' holds the control character U+001B"),
    ("analyse --currency E\u202eUR", "--currency: 'E\\u202eUR' holds the control character U+202E"),
    ("runs --casino a\rb", "--casino: 'a\\rb' holds the control character U+000D"),
    # a stake the table cannot place in one round
    (
        "play --table-limit 1e12 --balance 1e12 --goal 1e12 --max-loss 1e12 --progression "
        "1000000 --base-unit 1e6",
        "--base-unit: the stake 1000000000000 (1000000 x 1000000) takes "
        "10,000,000,000 chips of 0.1,0.5,1,2,5,10,25,100, and a round "
        "places at most 1,000",
    ),
    (
        "play --table-limit 2000 --balance 5000 --progression 1,1001 --chips 1",
        "--base-unit: the stake 1001 (1001 x 1) takes 1,001 chips of 1",
    ),
    (
        "analyse --table-limit 2000 --balance 5000 --progression 1,1001 --chips 1 --runs 5",
        "--base-unit: the stake 1001 (1001 x 1) takes 1,001 chips",
    ),
    # counts: the grammar of amounts where the value is whole, and no message against it
    ("analyse --runs 1.5", "--runs: '1.5' is not a whole number; give a whole number of runs"),
    ("analyse --runs 2e7", "--runs: '2e7' is above 10000000"),
    ("optimise --top 1e4", "--top: '1e4' is above 1000"),
    ("optimise --max-steps 2.5e0", "--max-steps: '2.5e0' is not a whole number"),
    ("optimise --max-stake 1e9", "--max-stake: 1000000000 is above 100, the most base units"),
    ("play --seed -1e3", "--seed: '-1e3' is below 0"),
    ("play --progression 1,2.5", "--progression: step 2 of '1,2.5', '2.5', is not a whole"),
    ("play --form FORM:exponent-step", "QL_progs: step 2 of '1,2e0', '2e0', is not a whole"),
    # one value for an option of one value; an option of another command
    ("play --progression 1,2 --progression 1,2,4", "--progression: is given twice; give it once"),
    ("analyse --goal 10 --goal 20", "--goal: is given twice; give it once"),
    ("play --seed 1 --se 2", "--seed: is given twice; give it once"),  # --se is short for it
    (
        "optimise --seed 3",
        "--seed: is for `play`, `analyse`, `runs list` and `runs export`, not for `optimise`",
    ),
    ("runs --output OUT/r.json", "--output: is for `runs export`, not for `runs list`"),
]
FORMS = {
    "sample": SAMPLE_FORM.read_bytes(),
    "null": b"null",
    "long-wait": b'{"option_menu_quindle": "First column", "qlWait": '
    + b"7" * 5000
    + b', "QL_progs": "1,2"}',
    "nan-wait": b'{"option_menu_quindle": "First column", "qlWait": NaN, "QL_progs": "1,2"}',
    "full-width-wait": '{"option_menu_quindle": "First column", "qlWait": "３", '
    '"QL_progs": "1,2"}'.encode(),
    "other-strategy": b'{"option_menu_strategy": "Sixline", "option_menu_quindle": '
    b'"First column", "qlWait": "3", "QL_progs": "1,2"}',
    "latin-1": '{"option_menu_quindle": "First column", "note": "é", "QL_progs": "1"}'.encode(
        "latin-1"
    ),
    "deep": b"[" * 200_000 + b"]" * 200_000,  # past every interpreter's limit (3.13 reads 5000)
    "bom": codecs.BOM_UTF8 + SAMPLE_FORM.read_bytes(),  # as Windows Notepad saves it
    "exponent-step": b'{"option_menu_quindle": "First column", "qlWait": "3", '
    b'"QL_progs": "1,2e0"}',  # the strategy reads a step with int()
}


@pytest.mark.parametrize("line, named", REFUSED, ids=[line for line, _ in REFUSED])
def test_refused_with_one_line_and_nothing_changed(world, capsys, line, named):
    def fill(text):
        return (
            text.replace("DATA", str(world / "data"))
            .replace("OUT", str(world / "out"))
            .replace("NOTDB", str(world / "notdb"))
            .replace("/", os.sep)
        )

    argv = []
    for word in line.split(" "):
        if word.startswith("SAVED:"):  # the form waiting in the data folder
            saved = world / "data" / "appdata" / "Ostrevan_Roulette" / "form_data.txt"
            saved.write_bytes(FORMS[word[6:]])
            continue
        argv.append(form(world, FORMS[word[5:]]) if word.startswith("FORM:") else fill(word))
    before = snapshot(world)
    action = argv[1] if argv[1:2] in (["show"], ["export"]) else "list"
    command = {"form": "form write", "runs": f"runs {action}"}.get(argv[0], argv[0])
    status = run_main(argv)
    out, err = capsys.readouterr()
    assert (status, out) == (2, ""), err
    assert len(err.splitlines()) == 1, err
    assert err.startswith(f"{PROG} {command}: error: ") and fill(named) in err, err
    assert err.rstrip().endswith(f"(see {PROG} {command} --help)"), err
    assert not any(leak in err for leak in LEAKS), err
    assert snapshot(world) == before


@pytest.mark.skipif(os.name != "posix", reason="needs a device file and symbolic links")
@pytest.mark.parametrize("option", ["analyse --json", "runs export --output", "form write --file"])
def test_links_and_devices_are_refused_as_their_targets(world, capsys, symlink, option):
    symlink(world / "out" / "link.json", world / "data" / "velmora.sqlite3")
    before = snapshot(world)
    for target, named in (
        (world / "out" / "link.json", "is the data folder's database"),
        (Path(os.devnull), "is not a regular file"),
    ):
        assert run_main([*option.split(), str(target)]) == 2
        err = capsys.readouterr().err
        assert len(err.splitlines()) == 1 and named in err, err
    assert snapshot(world) == before


def test_a_form_with_a_byte_order_mark_plays_and_the_strategy_gets_none(tmp_path):
    marked = tmp_path / "notepad.json"
    marked.write_bytes(codecs.BOM_UTF8 + SAMPLE_FORM.read_bytes())
    out = sim(
        "play",
        "--form",
        marked,
        "--seed",
        "3",
        "--goal",
        "5",
        "--no-chart",
        *FAST,
        data_dir=tmp_path / "data",
    ).stdout
    assert out.count("\nPlan: ") == 1 and "Outcome: " in out  # said once, before the run
    assert "\nPlan: Second column, wait 3, progression 1,2,4\n" in out


def test_export_is_strict_json_even_from_a_row_holding_infinity(world, capsys):
    with sqlite3.connect(world / "data" / "velmora.sqlite3") as db:
        db.execute("UPDATE sim_journal SET table_seconds = 9e999, final_balance = 9e999")
    db.close()
    assert run_main(["runs", "export", "--output", str(world / "out" / "old.json")]) == 0
    assert capsys.readouterr().out.startswith("1 run(s) written to ")

    def refuse(constant):
        raise AssertionError(f"{constant} in the export")

    (run,) = json.loads((world / "out" / "old.json").read_text(), parse_constant=refuse)
    assert (run["table_seconds"], run["final_balance"]) == (None, None)
    assert [p.name for p in (world / "out").iterdir()] == ["old.json"]  # no temporary left


def test_runs_chips_match_as_a_set(world, capsys):
    assert run_main(["runs", "export"]) == 0
    stored = [str(chip) for chip in json.loads(capsys.readouterr().out)[0]["chips"]]
    reordered = ",".join(reversed(stored))
    assert reordered != ",".join(stored)
    for chips, found in ((reordered, 1), (stored[0], 0)):
        assert run_main(["runs", "--chips", chips]) == 0
        assert len(capsys.readouterr().out.splitlines()) == 1 + found  # a heading, then rows


def test_a_failed_write_leaves_the_old_file_and_no_temporary(tmp_path, monkeypatch):
    from quindle_sim.console.guard import NotWritten
    from quindle_sim.output import files

    old = tmp_path / "result.json"
    old.write_text("old")

    def full(*args):
        raise OSError(28, "No space left on device")

    monkeypatch.setattr(files.os, "replace", full)
    with pytest.raises(NotWritten) as failed:
        files.write_whole(old, "new")
    assert (failed.value.path, failed.value.reason) == (old, "No space left on device")
    assert old.read_text() == "old" and [p.name for p in tmp_path.iterdir()] == ["result.json"]


@pytest.mark.parametrize("command", [("play",), ("analyse",), ("form", "write")])
def test_help_says_the_progression_starts_over_and_numbers_are_ascii(command):
    text = " ".join(sim(*command, "--help").stdout.split())
    assert "after its last step the progression starts over at the first" in text
    assert "ASCII digits" in text
    readme = " ".join((Path(ROOT) / "README.md").read_text().split())
    assert "the progression starts over at the first" in readme


NUMBER_TEXT = st.one_of(
    st.text(alphabet="0123456789.,-+eE_ ０１\u0663", max_size=12),
    st.decimals(allow_nan=True, allow_infinity=True).map(str),
    st.floats().map(repr),
    st.integers(-(10**30), 10**30).map(str),
    st.text(max_size=8),
)


@settings(max_examples=500, deadline=None)
@given(NUMBER_TEXT)
def test_every_number_option_returns_a_value_in_range_or_refuses_with_a_value_error(text):
    from quindle_sim.analyse.settings import MAX_RUNS, parse_runs
    from quindle_sim.settings import values as s

    for parse, ok in [
        (s.parse_amount, lambda v: 0 < v <= 10**12 and round(v, 2) == v),
        (s.parse_progression, lambda v: all(1 <= step <= s.MAX_STEP for step in v)),
        (s.parse_seed, lambda v: 0 <= v <= 2**63 - 1),
        (parse_runs, lambda v: 0 <= v <= MAX_RUNS),
        (s.parse_speed, lambda v: v == math.inf or s.MIN_SPEED <= v <= s.MAX_SPEED),
        (s.parse_timing, lambda v: all(0 <= t <= s.MAX_TABLE_SECONDS for t in v)),
    ]:
        try:
            value = parse(text)
        except ValueError as error:
            assert "\n" not in str(error) and "Decimal" not in str(error)
            continue
        assert ok(value), (parse.__name__, text, value)
        assert text.isascii() and "_" not in text, (parse.__name__, text)
