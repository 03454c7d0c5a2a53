"""A disk that fills up at the end of a run: the outcome the strategy returned is
kept, the command says which file it could not write, and no empty or
truncated file is left. The full disk is a small tmpfs in a mount namespace of
the test's own (tests/support/full_disk.py)."""

import email.parser
import email.policy
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import pytest

from support import full_disk
from support.clitools import PROG, SHORT_PLAY, round_lines, sim
from support.paths import ROOT


def namespaces_work():
    if os.name != "posix" or not shutil.which("unshare"):
        return False
    probe = subprocess.run(["unshare", "-Urm", "true"], capture_output=True)
    return probe.returncode == 0


pytestmark = pytest.mark.skipif(
    not namespaces_work(), reason="needs a user and mount namespace (unshare -Urm)"
)


def play_on_a_full_disk(tmp_path, mounted, size, delay, *extra):
    data, copy = tmp_path / "data", tmp_path / "copy"
    result = subprocess.run(
        [
            "unshare",
            "-Urm",
            sys.executable,
            full_disk.__file__,
            str(data),
            str(copy),
            mounted,
            size,
            str(delay),
            "--",
            *SHORT_PLAY,
            *extra,
        ],
        cwd=ROOT,
        capture_output=True,
        text=True,
        timeout=180,
    )
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout), copy


def host_results(copy):
    with sqlite3.connect(copy / "velmora.sqlite3") as db:
        found = db.execute("SELECT result FROM runs").fetchall()
    return [result for (result,) in found]


def check_every_file_whole(copy):
    for png in (copy / "charts").glob("*"):
        data = png.read_bytes()
        assert data.startswith(b"\x89PNG") and data.endswith(b"IEND\xaeB`\x82"), png
    for eml in (copy / "outbox").glob("*"):
        message = email.parser.BytesParser(policy=email.policy.default).parsebytes(eml.read_bytes())
        assert "Run: " in message.get_content(), eml
    for path in copy.rglob("*"):
        if path.is_file() and not path.name.startswith("velmora.sqlite3"):
            assert path.stat().st_size > 0 and not path.name.endswith(".part"), path


@pytest.mark.parametrize(
    "mounted, what, kept", [("charts", "chart", "mail"), ("outbox", "mail report", "chart")]
)
def test_a_full_disk_at_the_chart_or_the_mail_keeps_the_outcome(tmp_path, mounted, what, kept):
    run, copy = play_on_a_full_disk(tmp_path, mounted, "16k", "-", "--speed", "inf")
    assert run["status"] == 1, run
    assert "Outcome: Won after 6 round(s)" in run["out"]
    (line,) = run["err"].splitlines()
    assert line == (
        f"{PROG} play: the run ended Won; cannot write the {what} into "
        f"{tmp_path / 'data' / mounted}: No space left on device"
    ), line
    assert not list((copy / mounted).iterdir())  # no empty or half file, no temporary one
    (row,) = json.loads(sim("runs", "export", data_dir=copy).stdout)
    assert row["outcome"] == "Won" and row["rounds"] == 6 and row["record_id"] is not None
    assert row[what.split()[0]] is None
    kept_file = copy / (tmp_path / row[kept]).relative_to(tmp_path / "data")
    assert kept_file.exists()
    check_every_file_whole(copy)


def test_a_disk_that_fills_at_any_moment_keeps_what_the_strategy_returned(tmp_path):
    # The whole data folder on a small disk that fills at one moment of the run,
    # swept from its start to past its end.
    delays = [0.25 * k for k in range(14)]
    folders = [tmp_path / f"at-{k}" for k in range(len(delays))]
    with ThreadPoolExecutor(max_workers=4) as pool:
        results = list(
            pool.map(
                lambda folder, delay: play_on_a_full_disk(
                    folder, ".", "2m", delay, "--speed", "400"
                ),
                folders,
                delays,
            )
        )
    seen = set()
    for delay, (run, copy) in zip(delays, results):
        where = f"disk full after {delay:.2f} s: {run}"
        assert "Traceback" not in run["err"] and len(run["err"].splitlines()) <= 1, where
        check_every_file_whole(copy)
        if run["status"] == 2:  # full before the run: refused, nothing played
            assert "nothing" not in run["out"] and not round_lines(run["out"]), where
            seen.add("refused")
            continue
        (row,) = json.loads(sim("runs", "export", data_dir=copy).stdout)
        assert row["outcome"] != "running", where
        results_saved = host_results(copy)
        if results_saved:  # the strategy returned its outcome
            (word,) = results_saved
            assert f"Outcome: {word} after 6 round(s)" in run["out"], where
            if run["status"] == 0:
                assert row["outcome"] == word, where
                seen.add("whole")
            else:
                assert run["status"] == 1, where
                assert run["err"].startswith(f"{PROG} play: the run ended {word}; "), where
                # Not in the journal: in a pending file where one could still be written.
                recorded = (
                    "the outcome could not be recorded" not in run["err"]
                    or "until the next command takes it in" in run["err"]
                )
                assert row["outcome"] == (word if recorded else "abandoned"), where
                seen.add("end")
        else:
            assert run["status"] == 1, where
            reached = re.search(
                r" after the run reached (Won|Lost|Table Limit|Tied) in 6 "
                r"round\(s\)",
                run["err"],
            )
            if reached:  # the table had reached it: the row says so, not "failed"
                assert row["outcome"] in (reached.group(1), "abandoned"), where
            else:
                assert row["outcome"] in ("failed", "abandoned"), where
            assert row["rounds"] >= len(row["round_log"]), where
            seen.add("during")
    assert "whole" in seen and seen & {"during", "end"}, seen
