"""Peak memory and time of one long `quindle play --speed inf`, with the live chart and
without it, each in a child process of its own.

    .venv/bin/python bench/memory.py [--repeat N]

The run: "First twelve" with no wait, the flat progression 1, balance 10000, loss
limit 2752, goal 10000, seed 87 on the stand-in's default table. Its wheel first
falls 2,752 units below the start at round 100,000, so the run is lost after
exactly 100,000 rounds, every spin with a bet. Peak memory is the child's
ru_maxrss; time its wall time, best of N (bench/timing.py). Targets: with the
chart at most 300 MB and twice the time without; without it at most 150 MB.
"""

import argparse
import os
import re
import shlex
import subprocess
import sys
import tempfile
from pathlib import Path

from timing import best_time

ROOT = Path(__file__).resolve().parent.parent
PLAY = [
    "play",
    "--speed",
    "inf",
    "--target",
    "First twelve",
    "--wait",
    "0",
    "--progression",
    "1",
    "--balance",
    "10000",
    "--max-loss",
    "2752",
    "--goal",
    "10000",
    "--seed",
    "87",
]
ROUNDS = 100_000
TARGET_MB = {True: 300, False: 150}
TARGET_TIME_RATIO = 2.0


def play(chart: bool, folder: Path) -> tuple[float, int]:
    """(peak MB, rounds) of one run in a fresh data folder inside `folder`."""
    data = Path(tempfile.mkdtemp(dir=folder))
    command = [sys.executable, "-m", "quindle_sim", *PLAY, "--data-dir", str(data)]
    if not chart:
        command.append("--no-chart")
    out = data / "out.txt"
    with out.open("w") as stdout:
        child = subprocess.Popen(command, cwd=ROOT, stdout=stdout, stderr=subprocess.STDOUT)
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
    text = out.read_text()
    found = re.search(r"^Outcome: \S+ after (\d+) round", text, re.MULTILINE)
    if child.returncode != 0 or found is None:
        raise SystemExit(f"{' '.join(command)} ended with {child.returncode}:\n{text[-2000:]}")
    return usage.ru_maxrss / 1024, int(found.group(1))  # Linux gives kilobytes


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=1, help="best of N timings")
    options = parser.parse_args()

    figures = {}
    with tempfile.TemporaryDirectory(prefix="bench-memory-") as folder:
        for chart in (False, True):
            peaks = []

            def run():
                peak, rounds = play(chart, Path(folder))
                peaks.append(peak)
                return rounds

            seconds, rounds = best_time(run, options.repeat)
            figures[chart] = (max(peaks), seconds, rounds)

    print(shlex.join(["python", "-m", "quindle_sim", *PLAY]))
    print(f"{'':16}{'rounds':>9}{'peak MB':>10}{'target':>8}{'seconds':>9}")
    for chart, label in ((False, "without chart"), (True, "with chart")):
        peak, seconds, rounds = figures[chart]
        print(f"  {label:<14}{rounds:>9,}{peak:>10.1f}{TARGET_MB[chart]:>8}{seconds:>9.1f}")
    (plain_peak, plain_seconds, _), (chart_peak, chart_seconds, _) = figures[False], figures[True]
    ratio = chart_seconds / plain_seconds
    print(
        f"  with chart / without: time {ratio:.2f} (target <= {TARGET_TIME_RATIO:g}), "
        f"peak {chart_peak / plain_peak:.2f}"
    )
    print(
        f"  peak / target: with chart {chart_peak / TARGET_MB[True]:.2f}, "
        f"without {plain_peak / TARGET_MB[False]:.2f}"
    )
    missed = [
        what
        for what, over in (
            ("time with chart", ratio > TARGET_TIME_RATIO),
            ("peak with chart", chart_peak > TARGET_MB[True]),
            ("peak without chart", plain_peak > TARGET_MB[False]),
            (f"{ROUNDS:,} rounds", any(f[2] != ROUNDS for f in figures.values())),
        )
        if over
    ]
    print("  every target met" if not missed else f"  missed: {', '.join(missed)}")


if __name__ == "__main__":
    main()
