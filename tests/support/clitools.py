"""Running the tool as a user does (`python -m quindle_sim`, or the console command
`quindle`), and reading back what a run left."""

import contextlib
import json
import os
import re
import sqlite3
import subprocess
import sysconfig
from pathlib import Path

import pytest

from support.fresh_python import run_python, start_python
from support.paths import ROOT

FAST = ("--speed", "inf")
# The name the tool gives itself in its messages, as the tests start it, and the console
# command's (the launcher pip installed with the package: scripts/setup.sh, or the wheel).
PROG = "python -m quindle_sim"
COMMAND = "quindle"
CONSOLE_COMMAND = Path(sysconfig.get_path("scripts")) / (
    COMMAND + (".exe" if os.name == "nt" else "")
)


# A play run of six rounds that ends Won.
SHORT_PLAY = (
    "play",
    "--seed",
    "3",
    "--target",
    "FTW Dozen",
    "--progression",
    "1,2,4",
    "--goal",
    "10",
)

# Command lines that run for seconds, so that a signal or an event sent early finds them at
# work: a play run at 400 rounds a second, an analysis's simulation, and seconds of exact
# solves (a steep plan of 42,551 states, and each chip's) before any simulation.
LONG_PLAY = (
    "play",
    "--seed",
    "7",
    "--target",
    "Wait dozen/column",
    "--wait",
    "1",
    "--goal",
    "500",
    "--max-loss",
    "100",
    "--speed",
    "400",
)
LONG_ANALYSIS = ("analyse", "--runs", "100000", "--seed", "1")
LONG_SOLVES = (
    "analyse",
    "--progression",
    "1,3,9,27,81,243,729",
    "--balance",
    "5000",
    "--goal",
    "1000",
    "--max-loss",
    "5000",
    "--table-limit",
    "100000",
    "--seed",
    "1",
)


def sim_env(data_dir=None, **extra):
    env = {
        k: v
        for k, v in os.environ.items()
        if k not in ("VELMORA_DATA_DIR", "QUINDLE_FROM_ADDR", "COLUMNS", "LINES")
    }
    if data_dir is not None:
        env["VELMORA_DATA_DIR"] = str(data_dir)
    env.update(extra)
    return env


def overriding(argv, *pairs):
    """`argv` with each option of `pairs` (option, value, option, value, ...) given once:
    its value replaces the one `argv` has, or it is added (the tool refuses an option
    given twice)."""
    argv = [str(word) for word in argv]
    for option, value in zip(pairs[::2], pairs[1::2]):
        if option in argv:
            argv[argv.index(option) + 1] = str(value)
        else:
            argv += [option, str(value)]
    return argv


def sim(*args, data_dir=None, check=True, env=None, python=(), timeout=300):
    result = run_python(
        *args,
        module="quindle_sim",
        options=python,
        cwd=ROOT,
        env=env or sim_env(data_dir),
        timeout=timeout,
    )
    if check:
        assert result.returncode == 0, result.stdout + result.stderr
    return result


def sim_as_nobody(args, *, cwd, preload=(), timeout=120):
    """`python -m quindle_sim ARGS` as the unprivileged user "nobody" where the tests run as root
    (root may read and write anywhere). What the command needs from root's own folders
    is loaded first: the modules named in `preload`, the host, and a parser built once
    (argparse loads gettext's locale as it builds one, from Python 3.13 on)."""
    code = f"""
import os, sys
import quindle_sim.cli
{"".join(f"import {name}" + chr(10) for name in preload)}quindle_sim.use_stand_in_host()
import Quindle, Velmora
quindle_sim.cli.build_parser()
if os.geteuid() == 0:
    os.setgid(65534)
    os.setuid(65534)
sys.exit(quindle_sim.cli.main({[str(arg) for arg in args]!r}))
"""
    return run_python(code=code, path=[ROOT], cwd=cwd, timeout=timeout)


HANG_GUARD = 60  # seconds; only catches a command that does not stop


def read_until(process, pattern):
    """The lines of a started command up to the first that matches `pattern`."""
    lines = []
    for line in process.stdout:
        lines.append(line)
        if re.match(pattern, line):
            return lines
    pytest.fail("the command ended first:\n" + "".join(lines) + process.stderr.read())


def finish(process):
    try:
        return process.communicate(timeout=HANG_GUARD)
    finally:
        process.kill()


def start_sim(*args, data_dir=None, console=False, **popen):
    """The command started (by the console command with `console`), its output in pipes
    unless `popen` says otherwise."""
    streams = {"stdout": subprocess.PIPE, "stderr": subprocess.PIPE, "text": True}
    if console:
        return subprocess.Popen(
            [CONSOLE_COMMAND, *map(str, args)],
            cwd=ROOT,
            env=sim_env(data_dir),
            **{**streams, **popen},
        )
    return start_python(
        *args, module="quindle_sim", cwd=ROOT, env=sim_env(data_dir), **{**streams, **popen}
    )


def reported_path(output, label):
    match = re.search(rf"^{label}: (.+)$", output, re.M)
    assert match, output
    return Path(match.group(1))


def reported_run(output):
    match = re.search(r"^Run (\d+) on ", output, re.M)
    assert match, output
    return int(match.group(1))


def round_lines(output):
    return re.findall(r"^round +\d+ +spin +\d+ +(?:dozen|column) [1-3] +stake .*$", output, re.M)


def journal(data_dir, run_id=None):
    """Journal rows as dicts, oldest first (or the one row of run_id)."""
    # Closed at once: a connection left to the garbage collector keeps others from locking.
    with contextlib.closing(sqlite3.connect(Path(data_dir) / "velmora.sqlite3")) as db:
        db.row_factory = sqlite3.Row
        rows = [dict(r) for r in db.execute("SELECT * FROM sim_journal ORDER BY run_id")]
    if run_id is None:
        return rows
    (row,) = [r for r in rows if r["run_id"] == run_id]
    return row


def host_rows(data_dir, table, row_id):
    with contextlib.closing(sqlite3.connect(Path(data_dir) / "velmora.sqlite3")) as db:
        db.row_factory = sqlite3.Row
        return dict(db.execute(f"SELECT * FROM {table} WHERE id = ?", (row_id,)).fetchone())


def series(data_dir, row_id):
    return json.loads(host_rows(data_dir, "balances", row_id)["series"])


def check_run_against_its_files(data_dir, output):
    """Everything the run reported, read back and held against its journal row."""
    run_id = reported_run(output)
    row = journal(data_dir, run_id)
    outcome = re.search(
        r"^Outcome: (Won|Lost|Table Limit|Tied) after (\d+) round\(s\); "
        r"final balance (\S+) \(table: (\S+)\)$",
        output,
        re.M,
    )
    assert outcome, output
    assert row["outcome"] == outcome.group(1) and row["rounds"] == int(outcome.group(2))
    assert row["rounds"] == len(round_lines(output))
    assert str(row["final_balance"]) == outcome.group(3)
    assert str(row["table_balance"]) == outcome.group(4)
    record = host_rows(data_dir, "runs", row["record_id"])
    assert (record["result"], record["balance"]) == (row["outcome"], row["final_balance"])
    assert series(data_dir, row["balances_id"])[-1] == row["final_balance"]
    assert len(series(data_dir, row["spins_id"])) == len(series(data_dir, row["balances_id"]))
    mail = reported_path(output, "Mail report")
    assert str(mail) == row["mail"] and f"-run{run_id}-" in mail.name
    text = mail.read_text()
    assert f"Final balance: {row['final_balance']}\n" in text and f"Run: {run_id}\n" in text
    if row["chart"] is not None:
        chart = reported_path(output, "Chart")
        assert str(chart) == row["chart"] and f"-run{run_id}-" in chart.name
        assert chart.read_bytes().startswith(b"\x89PNG")
    return row
