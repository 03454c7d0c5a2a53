"""Every way a `play` or `analyse` can end leaves a record that says how: a stop
signal ends it as Ctrl+C does, a process killed without a word shows as
"abandoned" with the rounds it committed, and a Ctrl+C at any moment of a run
never leaves a traceback or a row "running"."""

import json
import os
import re
import signal
import sqlite3
import time
from concurrent.futures import ThreadPoolExecutor

import pytest

from support.clitools import (
    HANG_GUARD,
    LONG_ANALYSIS,
    LONG_PLAY,
    LONG_SOLVES,
    PROG,
    SHORT_PLAY,
    finish,
    read_until,
    round_lines,
    sim,
    start_sim,
)
from support.windows_child import send_console_event, start_sim_to_stop

POSIX_ONLY = pytest.mark.skipif(os.name != "posix", reason="sends POSIX signals")


def exported(data_dir, *args):
    return json.loads(sim("runs", "export", "--json", *args, data_dir=data_dir).stdout)


STOPS = [
    pytest.param("SIGTERM", marks=POSIX_ONLY),
    pytest.param("SIGHUP", marks=POSIX_ONLY),
    pytest.param("SIGKILL", marks=POSIX_ONLY),
    pytest.param(
        "CTRL_BREAK_EVENT",
        marks=pytest.mark.skipif(os.name != "nt", reason="a Windows console event"),
    ),
]


@pytest.mark.parametrize("stop", STOPS)
@pytest.mark.parametrize(
    "command, shown",
    [(LONG_PLAY, r"round +3 "), (LONG_ANALYSIS, r"3\. Cross-check"), (LONG_SOLVES, r"^Table ")],
    ids=["play", "analyse", "analyse's exact solves"],
)
def test_a_stop_signal_ends_the_run_recorded(tmp_path, stop, command, shown):
    process = (
        start_sim_to_stop(*command, data_dir=tmp_path, event="CTRL_BREAK_EVENT")
        if os.name == "nt"
        else start_sim(*command, data_dir=tmp_path)
    )
    lines = read_until(process, shown)
    time.sleep(0.3)  # into the run, not at its first host call
    if stop == "CTRL_BREAK_EVENT":
        send_console_event(process)
        signum = signal.SIGBREAK
    else:
        signum = getattr(signal, stop)
        process.send_signal(signum)
    out, err = finish(process)
    out = "".join(lines) + out
    kind = command[0]
    (run,) = exported(tmp_path, "--kind", kind)
    assert run["outcome"] != "running"
    if stop == "SIGKILL":
        assert process.returncode == -signal.SIGKILL and err == ""
        assert run["outcome"] == "abandoned"
        listing = sim("runs", "--kind", kind, data_dir=tmp_path).stdout.splitlines()[1]
        assert listing.split()[3] == "abandoned"
        if kind == "play":  # the rounds committed before it died
            shown_rounds = round_lines(out)
            assert len(shown_rounds) >= 3 and run["rounds"] >= len(shown_rounds)
            assert run["spins"][: len(shown_rounds)] == [
                int(line.split()[3]) for line in shown_rounds
            ]
            assert run["final_balance"] == run["round_log"][-1]["balance"]
        else:  # an analysis plays no rounds, not 0 of them
            assert run["rounds"] is None
        return
    assert process.returncode == 128 + signum, out + err
    (line,) = err.splitlines()
    assert line.startswith(f"{PROG} {kind}: interrupted "), line
    assert run["outcome"] == "interrupted"
    assert run["message"] == f"stopped by {'Ctrl+Break' if stop == 'CTRL_BREAK_EVENT' else stop}"
    if command is LONG_SOLVES:
        assert "while working out the exact figures; kept as analysis " in line
    if kind == "play":
        assert run["rounds"] == len(round_lines(out)) == len(run["round_log"]) >= 3
        assert (
            re.search(r", chart .+\.png$", line) and open(run["chart"], "rb").read(4) == b"\x89PNG"
        )


def host_records(data_dir):
    path = data_dir / "velmora.sqlite3"
    if not path.exists():
        return []
    with sqlite3.connect(path) as db:
        if not db.execute("SELECT 1 FROM sqlite_master WHERE name = 'runs'").fetchone():
            return []
        return [row[0] for row in db.execute("SELECT result FROM runs")]


SWEEP_PLAY = (*SHORT_PLAY, "--speed", "200")  # six rounds, about 1.2 s real


def ctrl_c_after(folder, delay):
    process = start_sim(*SWEEP_PLAY, data_dir=folder)
    time.sleep(delay)
    if os.name == "nt":
        os.kill(process.pid, signal.CTRL_C_EVENT)
    else:
        process.send_signal(signal.SIGINT)
    out, err = finish(process)
    return process.returncode, out, err


@pytest.mark.skipif(os.name != "posix", reason="sends SIGINT at chosen moments")
def test_ctrl_c_at_any_moment_of_a_run(tmp_path):
    started = time.monotonic()
    whole = sim(*SWEEP_PLAY, data_dir=tmp_path / "whole")
    length = time.monotonic() - started
    assert len(round_lines(whole.stdout)) == 6
    # From the start of the process to past the end of the run, in 24 steps.
    delays = [length * 1.15 * k / 23 for k in range(24)]
    folders = [tmp_path / f"at-{k}" for k in range(len(delays))]
    with ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(ctrl_c_after, folders, delays))
    seen = set()
    for folder, delay, (status, out, err) in zip(folders, delays, results):
        where = f"Ctrl+C after {delay:.2f} s:\n{out}{err}"
        assert "Traceback" not in err and len(err.splitlines()) <= 1, where
        records = host_records(folder)
        runs = exported(folder) if (folder / "velmora.sqlite3").exists() else []
        assert all(run["outcome"] not in ("running", "abandoned") for run in runs), where
        if records:  # the strategy returned its outcome: nothing takes it back
            (word,) = records
            assert status == 0 and [run["outcome"] for run in runs] == [word], where
            assert re.search(rf"^Outcome: {word} after 6 round\(s\)", out, re.M), where
            seen.add("returned")
        elif runs:
            (run,) = runs
            assert status == 130 and run["outcome"] == "interrupted", where
            assert run["rounds"] == len(run["round_log"]) == len(round_lines(out)), where
            seen.add("interrupted")
        else:  # stopped before its first round, or before Python took Ctrl+C over
            assert status in (130, -signal.SIGINT), where
            seen.add("before")
    assert {"returned", "interrupted"} <= seen


@POSIX_ONLY
def test_a_signal_after_the_outcome_is_a_late_interrupt_that_changes_nothing(tmp_path):
    # The mail is written after the outcome is recorded, the chart after the mail:
    # the signal comes while the chart is drawn.
    process = start_sim(*SWEEP_PLAY[:-1], "inf", data_dir=tmp_path)
    try:
        deadline = time.monotonic() + HANG_GUARD
        while not list((tmp_path / "outbox").glob("*.eml")) and time.monotonic() < deadline:
            time.sleep(0.002)
        if list((tmp_path / "charts").glob("*.png")):
            pytest.skip("the chart was drawn before the signal could be sent")
        process.send_signal(signal.SIGTERM)
        out, err = process.communicate(timeout=HANG_GUARD)
    finally:
        process.kill()
    assert (process.returncode, err) == (0, ""), out + err
    assert (
        "Late interrupt (SIGTERM) after the outcome was recorded: the run keeps its outcome" in out
    )
    (run,) = exported(tmp_path)
    assert (run["outcome"], run["rounds"]) == ("Won", 6)
    assert open(run["chart"], "rb").read(4) == b"\x89PNG" and run["mail"] is not None


@pytest.mark.parametrize(
    "argv",
    [
        ["play", "--no-such-option"],  # refused by the parser
        ["play", "--goal", "20", "--max-loss", "200"],  # refused by the command's checks
        ["runs", "--data-dir", "{folder}"],  # a command that ran
    ],
)
def test_a_command_run_in_process_gives_the_signal_handlers_back(tmp_path, argv):
    from quindle_sim import cli
    from quindle_sim.console.stop_signals import stop_signals

    before = {signum: signal.getsignal(signum) for signum in stop_signals()}
    try:
        cli.main([word.format(folder=tmp_path) for word in argv])
    except SystemExit:  # argparse's own refusal
        pass
    assert {signum: signal.getsignal(signum) for signum in stop_signals()} == before
