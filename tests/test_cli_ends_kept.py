"""What a run reached is not lost when its end cannot be written as usual, and what a
killed process left is tidied or read with its row.

`play --seed 1` on the default table is won in its 10th round at a balance of 122. Here
its end meets trouble in the instant after that round (in this process, at the host's
format_time): another connection takes the database's lock, the round log cannot take
the round, a stop signal comes, or not even a pending file can be written."""

import json
import os
import signal
import sqlite3
import subprocess
import sys

import pytest

from support.clitools import PROG, journal, sim

WON = ("play", "--seed", "1", "--speed", "inf", "--no-chart", "--lock-timeout", "0.3")


@pytest.fixture
def folder(tmp_path, monkeypatch):
    for name in ("VELMORA_DATA_DIR", "QUINDLE_FROM_ADDR", "COLUMNS"):
        monkeypatch.delenv(name, raising=False)
    monkeypatch.chdir(tmp_path)
    return tmp_path / "data"


def run_main(argv) -> int:
    from quindle_sim.cli import main

    try:
        return main([str(arg) for arg in argv])
    except SystemExit as end:
        return end.code


def at_the_end(monkeypatch, trouble):
    """`trouble(data folder)` runs when the first run settles its outcome; returns what
    it holds (a connection with the lock), to let go once the run is over."""
    import Velmora

    held = []
    own = Velmora.format_time

    def format_time(seconds):
        if not held:
            held.append(trouble(Velmora.data_dir()))
        return own(seconds)

    monkeypatch.setattr(Velmora, "format_time", format_time)
    return held


def lock(data_dir):
    holder = sqlite3.connect(data_dir / "velmora.sqlite3", isolation_level=None)
    holder.execute("BEGIN EXCLUSIVE")
    return holder


def stop(data_dir):
    signal.raise_signal(signal.SIGTERM)


def round_ten_not_logged(monkeypatch):
    from quindle_sim.records.journal import Journal

    own = Journal.record_round

    def record_round(self, run_id, fields):
        if fields["round"] == 10:
            raise sqlite3.OperationalError("disk I/O error")
        return own(self, run_id, fields)

    monkeypatch.setattr(Journal, "record_round", record_round)


def no_pending_file(monkeypatch):
    from quindle_sim.console.guard import NotWritten
    from quindle_sim.records import pending

    def full(path, content):
        raise NotWritten(path, "No space left on device")

    monkeypatch.setattr(pending, "write_whole", full)


@pytest.mark.parametrize(
    "case, status, said, message",
    [
        ("locked", 1, "LockTimeout: ", "LockTimeout: "),
        ("round log", 1, "round 10 could not be recorded", "round 10 could not be recorded"),
        ("stopped", 143, "interrupted", "stopped by SIGTERM"),
        ("nothing writable", 1, "LockTimeout: ", None),
    ],
)
def test_a_run_stopped_after_its_last_round_keeps_the_outcome_the_table_reached(
    folder, monkeypatch, capsys, case, status, said, message
):
    import Velmora

    held = at_the_end(
        monkeypatch,
        {"locked": lock, "nothing writable": lock, "stopped": stop}.get(
            case, lambda data_dir: None
        ),
    )
    if case == "round log":
        round_ten_not_logged(monkeypatch)
    if case == "nothing writable":
        no_pending_file(monkeypatch)
    try:
        assert run_main([*WON, "--data-dir", folder]) == status
    finally:
        for holder in filter(None, held):
            holder.close()
    (line,) = capsys.readouterr().err.splitlines()[-1:]
    assert line.startswith(f"{PROG} play: {said}"), line
    assert (
        " after the run reached Won in 10 round(s) (booked balance 122, table balance "
        "122), before the strategy saved its record" in line
    ), line
    assert Velmora.saved_records() == []  # the host has no record of it
    waiting = folder / "pending-run-1.json"
    if message is None:  # nothing kept: the line is all there is, and it names the outcome
        assert f"nor kept in {waiting} (No space left on device)" in line, line
        assert journal(folder, 1)["outcome"] == "running"
        return
    if case == "locked":  # in the pending file until the next command takes it in
        assert f"it waits in {waiting} until the next command takes it in" in line, line
        assert journal(folder, 1)["outcome"] == "running"
        assert run_main(["runs", "export", "--data-dir", folder]) == 0
        (shown,) = json.loads(capsys.readouterr().out)
        assert (shown["outcome"], shown["rounds"], shown["final_balance"]) == ("Won", 10, 122)
        assert (
            run_main(["play", "--seed", "2", "--speed", "inf", "--no-chart", "--data-dir", folder])
            == 0
        )
        assert capsys.readouterr().err == (
            f"{PROG} play: the journal took in the end of run 1 (outcome Won, rounds "
            f"10, final balance 122) from {waiting}\n"
        )
    assert not waiting.exists()
    row = journal(folder, 1)
    assert (
        row["outcome"],
        row["rounds"],
        row["final_balance"],
        row["table_balance"],
        row["record_id"],
    ) == ("Won", 10, 122, 122, None)
    assert row["message"].startswith(message) and row["message"].endswith(
        " before the strategy saved its record"
    ), row["message"]
    assert json.loads(row["balances"])[-1] == 122


def ended_process_id() -> int:
    child = subprocess.Popen([sys.executable, "-c", "pass"])
    child.wait()
    return child.pid


def test_what_a_killed_run_left_is_tidied_and_read_with_its_row(tmp_path):
    data = tmp_path / "data"
    sim(*WON[:-2], "--data-dir", data)
    (row,) = journal(data)
    mail = next((data / "outbox").iterdir())
    # Killed after its outcome was saved, before the journal linked its mail; and a chart
    # of an earlier journal's run 1, from before this run started (it drew none).
    with sqlite3.connect(data / "velmora.sqlite3") as db:
        db.execute("UPDATE sim_journal SET mail = NULL")
    (data / "charts" / "20000101-000000-000000-run1-Quindle.png").write_bytes(b"older")
    gone, alive = ended_process_id(), os.getpid()
    left = {
        data / "charts" / f".20270102-222010-444095-run1-{gone}-3.png.part": False,
        data / "outbox" / f".20270102-222010-444095-run1-{alive}-4.eml.part": True,
        data / "appdata" / "Ostrevan_Roulette" / f".form_data.txt-{gone}-0a1b.part": False,
        data / f".pending-run-3.json-{gone}-ff00.part": False,
        data / "charts" / "notes.part": True,
    }  # not one the tool names
    for path in left:
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(b"")
    (shown,) = json.loads(sim("runs", "export", data_dir=data).stdout)
    assert (shown["mail"], shown["chart"], shown["outcome"]) == (str(mail), None, "Won")
    assert {path: path.exists() for path in left} == left


@pytest.mark.parametrize(
    "command",
    [
        ("analyse", "--runs", "0", "--no-host-analysis", "--data-dir", "data"),
        ("optimise", "--max-steps", "2", "--max-stake", "4", "--data-dir", "data"),
    ],
)
def test_an_output_that_cannot_be_written_after_the_work_is_status_1_naming_it(
    folder, monkeypatch, capsys, command
):
    from quindle_sim.output import files

    out = folder.parent / "out.json"
    own = files.os.replace

    def replace(source, target):
        if str(target) == str(out):
            raise OSError(28, "No space left on device")
        return own(source, target)

    monkeypatch.setattr(files.os, "replace", replace)
    seed = ("--seed", "1") if command[0] == "analyse" else ()
    assert (
        run_main(
            [
                *command,
                "--balance",
                "30",
                "--goal",
                "10",
                "--max-loss",
                "20",
                "--chips",
                "1",
                *seed,
                "--json",
                out,
            ]
        )
        == 1
    )
    printed = capsys.readouterr()
    assert printed.err == (f"{PROG} {command[0]}: cannot write {out}: No space left on device\n")
    assert not out.exists() and not list(out.parent.glob(".out.json-*.part"))
    if command[0] == "analyse":
        assert "   Skipped (--no-host-analysis)" in printed.out
    (row,) = journal(folder)  # the work itself is kept
    kept = {"analyse": "analysis", "optimise": "search"}[command[0]]
    assert (row["kind"], row["outcome"]) == (command[0], "done")
    assert f"Kept as {kept} {row['run_id']} in " in printed.out
