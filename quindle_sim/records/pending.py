"""An end the journal could not take, kept beside it until it can.

When a command cannot write its row's end (the database's lock held past
--lock-timeout, a full disk), the fields it would have written go to a small file
of the data folder, `pending-run-ID.json`; the next `play` or `analyse` writes
them into the row and removes the file (and says so), and `runs` reads the rows
with them meanwhile, so a row shows what the run reached rather than "abandoned".
"""

from __future__ import annotations

import json
import re
from pathlib import Path

from quindle_sim.output.files import write_whole

NAME = re.compile(r"^pending-run-(\d+)\.json$")


def path_of(data_dir: Path, run_id: int) -> Path:
    return Path(data_dir) / f"pending-run-{run_id}.json"


def keep(data_dir: Path, run_id: int, fields: dict) -> Path:
    """The file that now holds the fields (NotWritten when it cannot be written either)."""
    return write_whole(
        path_of(data_dir, run_id), json.dumps({"run_id": run_id, "fields": fields}, allow_nan=False)
    )


def read_all(data_dir: Path) -> dict[int, tuple[dict, Path]]:
    """Run id -> (fields, file) of every pending end; a file that is not one is skipped."""
    found = {}
    try:
        candidates = sorted(Path(data_dir).iterdir())
    except OSError:
        return found
    for path in candidates:
        named = NAME.match(path.name)
        if named is None:
            continue
        try:
            held = json.loads(path.read_text(encoding="utf-8"))
            if held["run_id"] == int(named.group(1)) and isinstance(held["fields"], dict):
                found[held["run_id"]] = (held["fields"], path)
        except (OSError, ValueError, KeyError, TypeError):
            continue
    return found


def forget(path: Path) -> None:
    try:
        path.unlink()
    except FileNotFoundError:  # another command merged it first
        pass
