"""A stop signal in the first second of `play`, `analyse` and `optimise`, while the tool
loads, reads its command line and starts its work: one line and 128 + the signal, never
a traceback, and no row left "running". The offsets run from the start in 50 ms steps,
the signals taking turns (each signal every 150 ms), all commands at once in parallel;
the console command `quindle` at every other offset, its launcher importing the tool
as a module where `python -m` runs it."""

import json
import os
import signal
import time
from concurrent.futures import ThreadPoolExecutor

import pytest

from support.clitools import COMMAND, HANG_GUARD, LONG_ANALYSIS, LONG_PLAY, PROG, journal, start_sim

pytestmark = pytest.mark.skipif(os.name != "posix", reason="sends POSIX signals")

# Each runs for seconds: a signal within the first one always finds it at work.
COMMANDS = {
    "play": LONG_PLAY,
    "analyse": LONG_ANALYSIS,
    "optimise": ("optimise", "--balance", "1000", "--goal", "200", "--max-loss", "600"),
}
SIGNALS = [signal.SIGINT, signal.SIGTERM, getattr(signal, "SIGHUP", None)]  # none on Windows
OFFSETS = [0.05 * k for k in range(21)]
# How the tool is started, the name it then gives itself, and the offsets taken.
STARTS = {"module": (PROG, OFFSETS), "console": (COMMAND, OFFSETS[::2])}
TOOL_STARTED = 0.2  # seconds: by then the interpreter has surely reached the tool's first line


def stopped_at(start, command, folder, offset, signum):
    args = COMMANDS[command] + (("--json", folder / "best.json") if command == "optimise" else ())
    folder.mkdir()
    process = start_sim(*args, data_dir=folder, console=start == "console")
    time.sleep(offset)
    process.send_signal(signum)
    try:
        out, err = process.communicate(timeout=HANG_GUARD)
    finally:
        process.kill()
    return process.returncode, out, err


def test_a_stop_signal_in_the_first_second_is_one_line_and_its_status(tmp_path):
    cases = [
        (start, command, offset, SIGNALS[k % len(SIGNALS)])
        for start, (_, offsets) in STARTS.items()
        for command in COMMANDS
        for k, offset in enumerate(offsets)
    ]
    folders = [
        tmp_path / f"{start}-{command}-{k}" for k, (start, command, _, _) in enumerate(cases)
    ]
    with ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 1)) as pool:
        results = list(
            pool.map(lambda case, folder: stopped_at(*case[:2], folder, *case[2:]), cases, folders)
        )
    for (start, command, offset, signum), folder, (status, out, err) in zip(
        cases, folders, results
    ):
        where = (
            f"{start}, {command}, {signal.Signals(signum).name} after {offset:.2f} s: "
            f"{status}\n{err}"
        )
        if status != 128 + signum and offset < TOOL_STARTED:
            # Before the tool's first line: the signal's own action, or Python's Ctrl+C
            # while it starts itself up; nothing of the tool's ran or was kept.
            assert status in (-signum, 1), where
            assert "/quindle_sim/" not in err and not (folder / "velmora.sqlite3").exists(), where
            continue
        assert status == 128 + signum, where
        (line,) = err.splitlines()
        assert (
            line.startswith(f"{STARTS[start][0]} {command}: ")
            or line == f"{STARTS[start][0]}: interrupted"
        ), where
        assert "interrupted" in line, where
        if (folder / "velmora.sqlite3").exists():
            rows = journal(folder)
            assert all(row["outcome"] == "interrupted" for row in rows), where
        if "kept the best found so far" in line:
            assert json.loads((folder / "best.json").read_text())["status"] == "interrupted"
