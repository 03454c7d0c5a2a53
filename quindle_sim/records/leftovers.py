"""Temporary files left in the data folder by a process that was killed while it wrote
one (SIGKILL, a power cut): a chart or mail of the host's, a saved form or a pending end
of the tool's. Each is named with the id of the process that wrote it (the host's
`.STAMP-TAG-PID-N.png.part`, quindle_sim.output.files' `.NAME-PID-HEX.part`); the next command
that opens the data folder removes those whose process has ended. A file of a process
that still runs, or whose id a new process now has, is left alone.
"""

from __future__ import annotations

import os
import re
from pathlib import Path

from quindle_sim.records.liveness import start_token

PART = re.compile(r"^\..+-(?P<pid>\d+)-[0-9a-f]+(?:\.\w+)?\.part$")
DEPTH = 2  # the data folder, its subfolders and the saved-form folder in appdata/


def _parts(folder: Path, depth: int):
    try:
        with os.scandir(folder) as entries:
            found = list(entries)
    except OSError:  # not there yet, or not to be looked into: nothing to remove
        return
    for entry in found:
        try:
            if entry.name.endswith(".part") and entry.is_file(follow_symlinks=False):
                yield Path(entry.path)
            elif depth > 0 and entry.is_dir(follow_symlinks=False):
                yield from _parts(Path(entry.path), depth - 1)
        except OSError:
            continue


def remove_stale_parts(data_dir: Path) -> list[Path]:
    """Removes the temporary files of ended processes; returns those removed."""
    removed = []
    for path in _parts(Path(data_dir), DEPTH):
        match = PART.match(path.name)
        if match is None or start_token(int(match["pid"])) is not None:
            continue
        try:
            path.unlink()
            removed.append(path)
        except OSError:  # gone already, or a folder that cannot be written: left
            pass
    return removed
