"""The chart and the mail of each `play` run in the data folder, found by the run id the
host writes into their names (`STAMP-runID-Quindle.png` in charts/, `.eml` in outbox/).

A run killed after the host wrote a file, but before the journal linked it, has the file
and an empty column; `runs` fills the column from here (quindle_sim.records.journal_reader), with
a file written since the run started (a journal made afresh counts its runs from 1 again).
"""

from __future__ import annotations

import os
import re
from pathlib import Path

NAME = re.compile(
    r"^(?P<day>\d{8})-(?P<time>\d{6})-\d{6}-run(?P<run>\d+)(?:~\d+)?-.+\.(?:png|eml)$"
)
FOLDERS = (("chart", "charts", ".png"), ("mail", "outbox", ".eml"))


def written_at(named: re.Match) -> str:
    """The local time in the name, to the second, as the journal writes times."""
    day, time = named["day"], named["time"]
    return f"{day[:4]}-{day[4:6]}-{day[6:]}T{time[:2]}:{time[2:4]}:{time[4:]}"


def files_by_run(data_dir: Path) -> dict[int, dict[str, tuple[str, str]]]:
    """Run id -> {"chart": (written at, path), "mail": ...} of the files there are (the
    latest of each)."""
    found: dict[int, dict[str, tuple[str, str]]] = {}
    for column, folder_name, suffix in FOLDERS:
        folder = Path(data_dir) / folder_name
        try:
            names = sorted(name for name in os.listdir(folder) if name.endswith(suffix))
        except OSError:
            continue
        for name in names:  # the stamp first: in the order written
            named = NAME.match(name)
            if named is not None:
                found.setdefault(int(named["run"]), {})[column] = (
                    written_at(named),
                    str(folder / name),
                )
    return found
