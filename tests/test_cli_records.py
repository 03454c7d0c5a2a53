"""What `runs` reads back: the round log of a run (`runs show`, the exports), a
journal from an older tool, refusals of a file that is no usable database, and
the wait for another program's lock on the database."""

import contextlib
import csv
import io
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import pytest

from support.clitools import (
    FAST,
    PROG,
    SHORT_PLAY,
    journal,
    round_lines,
    sim,
    sim_as_nobody,
    start_sim,
)
from support.fresh_python import start_python
from support.paths import ROOT

QUICK = ("--goal", "5", "--no-chart", *FAST)


@pytest.fixture(scope="module")
def played(tmp_path_factory):
    folder = tmp_path_factory.mktemp("played")
    # A fixed dozen after three misses in a row: after each hit the table is watched again.
    out = sim(
        "play", "--target", "First twelve", "--wait", "3", "--seed", "4", *QUICK, data_dir=folder
    ).stdout
    return folder, out


def test_runs_show_prints_the_settings_outcome_and_every_round(played):
    folder, out = played
    (row,) = journal(folder)
    shown = sim("runs", "show", str(row["run_id"]), data_dir=folder).stdout
    assert f"  outcome:       {row['outcome']}\n" in shown and "  seed:          4\n" in shown
    table = shown.split("Rounds:\n", 1)[1].splitlines()[1:]
    assert len(table) == row["rounds"] == len(round_lines(out)) > 0
    for played_line, shown_line in zip(round_lines(out), table):
        number, spot, stake = re.match(
            r"round +\d+ +spin +(\d+) +(\w+ \d) +stake +(\S+)", played_line
        ).groups()
        # round, watched, target (two words), stake, spin, hit, balance, table
        cells = shown_line.split()
        assert (cells[2:4], cells[4], cells[5]) == (spot.split(), stake, number)
    assert shown_line.split()[-1] == str(row["table_balance"])


def test_the_round_log_counts_the_spins_watched_before_each_bet(played):
    folder, out = played
    (run,) = json.loads(sim("runs", "export", data_dir=folder).stdout)
    log = run["round_log"]
    assert [entry["round"] for entry in log] == list(range(1, len(round_lines(out)) + 1))
    after_hits = [later["watched"] for earlier, later in zip(log, log[1:]) if earlier["hit"]]
    assert after_hits and all(watched >= 3 for watched in after_hits), log
    assert all(entry["watched"] >= 0 for entry in log)
    rows = list(
        csv.DictReader(
            io.StringIO(sim("runs", "export", "--csv", "--rounds", data_dir=folder).stdout)
        )
    )
    assert [int(r["number"]) for r in rows] == run["spins"]
    assert [r["hit"] == "True" for r in rows] == [entry["hit"] for entry in run["round_log"]]


@pytest.fixture
def own_data_folder(tmp_path, monkeypatch):
    """The user's own data folder moved under tmp_path, as each platform finds it (HOME,
    XDG_DATA_HOME, platformdirs' override of Windows' local application data), with no
    $VELMORA_DATA_DIR and a working folder of its own: where the folder should be."""
    places = {
        "HOME": tmp_path / "home",
        "XDG_DATA_HOME": tmp_path / "xdg",
        "WIN_PD_OVERRIDE_LOCAL_APPDATA": tmp_path / "local",
    }
    for name, folder in places.items():
        monkeypatch.setenv(name, str(folder))
    monkeypatch.delenv("VELMORA_DATA_DIR", raising=False)
    (tmp_path / "work").mkdir()
    monkeypatch.chdir(tmp_path / "work")
    return {
        "win32": tmp_path / "local",
        "darwin": tmp_path / "home" / "Library" / "Application Support",
    }.get(sys.platform, tmp_path / "xdg") / "quindle"


@pytest.mark.parametrize(
    "option, from_env, chosen",
    [
        ("given", "env", ("given", "--data-dir")),
        (None, "env", ("env", "VELMORA_DATA_DIR")),
        (None, "", (None, "the default data folder")),
        (None, None, (None, "the default data folder")),
    ],
)
def test_the_data_folder_is_the_option_then_the_environment_then_the_users_own(
    own_data_folder, monkeypatch, tmp_path, option, from_env, chosen
):
    from quindle_sim.records.datadir import data_dir_from

    if from_env is not None:
        monkeypatch.setenv("VELMORA_DATA_DIR", str(tmp_path / from_env) if from_env else "")
    folder, named_by = data_dir_from(None if option is None else tmp_path / option)
    assert (folder, named_by) == (tmp_path / chosen[0] if chosen[0] else own_data_folder, chosen[1])


def test_a_run_without_a_data_folder_is_kept_in_the_users_own(own_data_folder):
    # nothing played there yet: an empty journal, not a refusal of a mistyped folder
    assert sim("runs").stdout == f"No runs recorded in {own_data_folder} yet.\n"
    out = sim("play", "--seed", "2", *QUICK).stdout
    (row,) = journal(own_data_folder)
    assert f"Run {row['run_id']} on " in out and row["outcome"] in out
    assert str(own_data_folder / "outbox") in out
    listed = sim("runs").stdout
    assert f"{row['run_id']} " in listed and row["outcome"] in listed
    assert not (own_data_folder.parents[1] / "work" / "sim-data").exists()


@pytest.mark.parametrize(
    "command, refused",
    [
        (["runs", "show"], "the following arguments are required: RUN_ID"),
        (["runs", "show", "99"], "RUN_ID: no run 99 is recorded"),
        (["runs", "export", "--rounds"], "--rounds: is for `runs export --csv`"),
        (["runs", "--rounds"], "--rounds: is for `runs export`"),
    ],
)
def test_runs_refuses_a_request_it_cannot_answer(played, command, refused):
    result = sim(*command, data_dir=played[0], check=False)
    assert result.returncode == 2 and result.stdout == ""
    (line,) = result.stderr.splitlines()
    assert refused in line, line


def test_a_journal_of_an_older_tool_is_read_and_then_migrated(tmp_path):
    # The journal as the tool kept it before the round log and the process columns.
    with sqlite3.connect(tmp_path / "velmora.sqlite3") as db:
        db.execute(
            "CREATE TABLE sim_journal (run_id INTEGER PRIMARY KEY AUTOINCREMENT, "
            "kind TEXT NOT NULL, outcome TEXT NOT NULL, started_at TEXT NOT NULL, "
            "ended_at TEXT, target TEXT, rounds INTEGER, final_balance NUMERIC, "
            "spins TEXT, balances TEXT)"
        )
        db.execute(
            "INSERT INTO sim_journal (kind, outcome, started_at, rounds, final_balance, "
            "spins, balances) VALUES ('play', 'Won', '2025-01-01T10:00:00+00:00', 2, "
            "103, '[0, 1, 2]', '[100, 99, 103]')"
        )
        db.execute(
            "INSERT INTO sim_journal (kind, outcome, started_at) VALUES "
            "('play', 'running', '2025-01-01T11:00:00+00:00')"
        )
    before = (tmp_path / "velmora.sqlite3").read_bytes()
    old_won, old_running = json.loads(sim("runs", "export", data_dir=tmp_path).stdout)[::-1]
    assert (tmp_path / "velmora.sqlite3").read_bytes() == before  # read-only
    assert (old_won["outcome"], old_won["balances"], old_won["spins"]) == (
        "Won",
        [100, 99, 103],
        None,
    )
    assert old_running["outcome"] == "abandoned"  # an older tool's run that never ended
    assert (old_running["rounds"], old_running["spins"]) == (None, None)  # it kept no log
    shown = sim("runs", "show", "2", data_dir=tmp_path).stdout
    assert "  rounds:        unknown\n" in shown
    assert "  message:       the process ended before it recorded the end\n" in shown
    assert sim("runs", data_dir=tmp_path).stdout.splitlines()[1].split()[4] == "unknown"
    sim("play", "--seed", "2", *QUICK, data_dir=tmp_path)
    new = json.loads(sim("runs", "export", data_dir=tmp_path).stdout)[0]
    assert new["run_id"] == 3 and new["pid"] is not None and new["round_log"]


@pytest.mark.parametrize(
    "make, refused",
    [
        (lambda path: path.write_bytes(b"not a database, only text " * 200), "not a database"),
        (lambda path: path.mkdir(), "it is a folder"),
        (lambda path: path.write_bytes(b""), None),  # an empty file is an empty database
    ],
    ids=["garbage", "folder", "empty"],
)
def test_runs_refuses_a_file_that_is_no_usable_database(tmp_path, make, refused):
    make(tmp_path / "velmora.sqlite3")
    for command in (["runs"], ["runs", "export"], ["runs", "export", "--csv"]):
        result = sim(*command, data_dir=tmp_path, check=False)
        if refused is None:
            assert result.returncode == 0, result.stderr
            continue
        assert result.returncode == 2 and result.stdout == "", result.stdout
        (line,) = result.stderr.splitlines()
        assert "cannot read the run journal" in line and refused in line, line


@pytest.mark.skipif(os.name != "posix", reason="needs POSIX file permissions")
@pytest.mark.parametrize(
    "folder_mode, file_mode, refused",
    [(0o755, 0, "unable to open"), (0o700, 0o644, "Permission denied")],
    ids=["file", "folder"],
)
def test_runs_refuses_a_database_it_may_not_read(played, folder_mode, file_mode, refused):
    folder = Path(tempfile.mkdtemp(prefix="unreadable-"))  # reachable for an unprivileged user
    try:
        shutil.copy(played[0] / "velmora.sqlite3", folder)
        (folder / "velmora.sqlite3").chmod(file_mode)
        folder.chmod(folder_mode)
        result = sim_as_nobody(
            ["runs", "--data-dir", folder],
            cwd=folder,
            timeout=60,
            preload=("quindle_sim.runs.command", "quindle_sim.records.journal_reader"),
        )
        assert result.returncode == 2 and result.stdout == "", result.stdout + result.stderr
        (line,) = result.stderr.splitlines()
        assert "cannot read the run journal" in line and refused in line, line
    finally:
        shutil.rmtree(folder)


def test_runs_refuses_a_database_that_fails_the_quick_check(played, tmp_path):
    folder = tmp_path / "copy"
    shutil.copytree(played[0], folder, copy_function=shutil.copy)  # no CopyFile2 under Wine
    path = folder / "velmora.sqlite3"
    with sqlite3.connect(path) as db:
        db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
        page_size = db.execute("PRAGMA page_size").fetchone()[0]
        pages = db.execute("PRAGMA page_count").fetchone()[0]
    data = bytearray(path.read_bytes())
    for page in range(1, pages):  # every page but the schema's, scrambled
        start = page * page_size
        data[start + 8 : start + page_size] = os.urandom(page_size - 8)
    path.write_bytes(bytes(data))
    result = sim("runs", "export", data_dir=folder, check=False)
    assert result.returncode == 2 and result.stdout == ""
    (line,) = result.stderr.splitlines()
    assert "cannot read the run journal" in line, line


@pytest.mark.skipif(
    os.name != "posix" or not shutil.which("unshare"),
    reason="a read-only mount needs a mount namespace",
)
def test_runs_on_a_read_only_mount_reads_what_sqlite_can_and_refuses_the_rest(played, tmp_path):
    folder = tmp_path / "copy"
    shutil.copytree(played[0], folder, copy_function=shutil.copy)  # no CopyFile2 under Wine
    script = (
        f"mount --bind {folder} {folder} && mount -o remount,bind,ro {folder} && "
        f"{sys.executable} -m quindle_sim runs export --data-dir {folder}"
    )

    def run():
        return subprocess.run(
            ["unshare", "-Urm", "sh", "-c", script],
            cwd=ROOT,
            capture_output=True,
            text=True,
            timeout=60,
        )

    # While another program has it open, its -shm and -wal files are there to read with.
    with contextlib.closing(sqlite3.connect(folder / "velmora.sqlite3")) as db:
        db.execute("SELECT count(*) FROM sim_journal").fetchone()
        with_companions = run()
    if "mount:" in with_companions.stderr or "unshare:" in with_companions.stderr:
        pytest.skip(f"no read-only mount here: {with_companions.stderr.strip()}")
    assert len(json.loads(with_companions.stdout)) == 1, with_companions.stderr
    # Without them (the last connection removed them), it cannot be read where none can be made.
    assert not list(folder.glob("velmora.sqlite3-*"))
    bare = run()
    assert bare.returncode == 2 and bare.stdout == "", bare.stdout + bare.stderr
    (line,) = bare.stderr.splitlines()
    assert "cannot read the run journal" in line and "its folder cannot be written" in line


# Exclusive locking mode keeps readers out too; a write transaction only writers.
HOLDER = """
import sqlite3, sys, time
db = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=30)
if sys.argv[3] == "exclusive":
    db.execute("PRAGMA locking_mode = EXCLUSIVE")
    db.execute("BEGIN EXCLUSIVE")
else:
    db.execute("BEGIN IMMEDIATE")
print("held", flush=True)
time.sleep(float(sys.argv[2]))
"""


def hold_the_lock(folder, seconds, how="exclusive"):
    holder = start_python(
        folder / "velmora.sqlite3", seconds, how, code=HOLDER, stdout=subprocess.PIPE, text=True
    )
    assert holder.stdout.readline() == "held\n"
    return holder


@pytest.mark.parametrize(
    "command",
    [
        ["play", "--seed", "1", *QUICK],
        ["analyse", "--runs", "1", "--goal", "5"],
        ["runs"],
        ["runs", "export"],
    ],
    ids=["play", "analyse", "runs", "export"],
)
def test_a_held_lock_is_said_once_and_given_up_after_the_timeout(played, tmp_path, command):
    folder = tmp_path / "data"
    shutil.copytree(played[0], folder, copy_function=shutil.copy)  # no CopyFile2 under Wine
    before = journal(folder)
    holder = hold_the_lock(folder, 30)
    try:
        started = time.monotonic()
        result = sim(*command, "--lock-timeout", "2", data_dir=folder, check=False, timeout=60)
        waited = time.monotonic() - started
    finally:
        holder.kill()
        holder.wait()
    assert result.returncode == 75, result.stdout + result.stderr  # the lock's own status
    notice, refusal = result.stderr.splitlines()
    assert re.fullmatch(
        rf"{PROG} {command[0]}: waiting for the database lock on .+"
        r"velmora\.sqlite3, which another program holds; giving up after 2 s "
        r"\(--lock-timeout\)",
        notice,
    ), notice
    assert "stayed locked by another program for 2 s" in refusal, refusal
    assert waited < 30  # not the holder's 30 s
    assert journal(folder) == before  # nothing recorded


def test_a_lock_taken_at_the_end_keeps_the_outcome_and_says_what_was_not_recorded(tmp_path):
    # Mail, then chart: the lock is taken as soon as the mail is there, while the
    # chart is drawn; the outcome is already in the journal by then.
    process = start_sim(
        *SHORT_PLAY,
        *FAST,
        "--lock-timeout",
        "2",
        "--data-dir",
        tmp_path,
    )
    holder = None
    try:
        deadline = time.monotonic() + 60
        while not list((tmp_path / "outbox").glob("*.eml")) and time.monotonic() < deadline:
            time.sleep(0.002)
        if list((tmp_path / "charts").glob("*.png")):
            pytest.skip("the chart was drawn before the lock could be taken")
        holder = hold_the_lock(tmp_path, 30, "write")
        out, err = process.communicate(timeout=60)
    finally:
        process.kill()
        if holder is not None:
            holder.kill()
            holder.wait()
    assert process.returncode == 1, out + err
    assert re.search(r"^Outcome: Won after 6 round\(s\)", out, re.M)
    line = err.splitlines()[-1]
    assert (
        line.startswith(
            f"{PROG} play: the run ended Won; the chart and mail could "
            "not be recorded in the journal "
        )
        and "stayed locked" in line
    ), err
    (row,) = journal(tmp_path)
    assert (row["outcome"], row["rounds"], row["mail"]) == ("Won", 6, None)
    waiting = tmp_path / "pending-run-1.json"
    assert f"it waits in {waiting} until the next command takes it in" in line
    # `runs` reads the links with the row; the next play writes them in and says so.
    (run,) = json.loads(sim("runs", "export", data_dir=tmp_path).stdout)
    assert run["mail"].endswith(".eml") and run["chart"].endswith(".png")
    after = sim("play", "--seed", "2", *QUICK, data_dir=tmp_path)
    assert after.stderr == (
        f"{PROG} play: the journal took in the end of run 1 (its chart and mail) from {waiting}\n"
    )
    assert (journal(tmp_path, 1)["mail"], journal(tmp_path, 1)["chart"]) == (
        run["mail"],
        run["chart"],
    ) and not waiting.exists()
