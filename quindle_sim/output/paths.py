"""Where a file the user names may be written: never over what the tool keeps.

The data folder's database (with the files SQLite keeps beside it) and everything in
its outbox/, charts/ and appdata/ belong to the tool and the host; an output aimed at
one of them, straight or through a link or `..`, is refused before anything is
written, as is an existing file that is not a regular file (a device or a pipe: a
file written whole would replace it, not write to it).
"""

from __future__ import annotations

import os
import stat
from pathlib import Path

from quindle_sim.console.guard import SettingError

DATABASE_NAME = "velmora.sqlite3"
DATABASE_COMPANIONS = ("", "-journal", "-wal", "-shm")
KEPT_FOLDERS = ("outbox", "charts", "appdata")


def parse_path(text: str) -> Path:
    """A file or folder name as an option takes it; an empty one would mean the current
    folder, which nobody means by it."""
    if not text.strip():
        raise ValueError("an empty path is not allowed; give a file or folder name")
    return Path(text)


class StandardOutput:
    """`-` given for an output file: what the file would hold goes to standard output.
    `stream` is where that is while the command's report is sent elsewhere
    (quindle_sim.output.files.report_aside)."""

    stream = None

    def __str__(self) -> str:
        return "standard output"

    def __repr__(self) -> str:
        return "STDOUT"


STDOUT = StandardOutput()


def parse_output(text: str) -> Path | StandardOutput:
    """An output file's name; `-` is standard output (./- names a file called so)."""
    return STDOUT if text == "-" else parse_path(text)


def parse_folder(text: str) -> Path:
    """A folder an output writes files into; `-` is refused, not taken for a folder's name."""
    if text == "-":
        raise ValueError(
            "- (standard output) cannot take a folder of pictures; give a folder "
            "(./- for one named so)"
        )
    return parse_path(text)


def resolved(path) -> str:
    return os.path.normcase(os.path.realpath(path))


def _inside(path: str, folder: str) -> bool:
    return path == folder or path.startswith(folder.rstrip(os.sep) + os.sep)


def check_not_kept(path: Path, option: str, data_dir: Path, *, folder: bool = False) -> None:
    """Refuses `path` (a file, or with `folder` a folder the command writes into) where
    writing would overwrite what the data folder `data_dir` keeps."""
    target = resolved(path)
    database = Path(data_dir) / DATABASE_NAME
    for base in dict.fromkeys((resolved(database), os.path.normcase(os.path.abspath(database)))):
        for suffix in DATABASE_COMPANIONS:
            if target == base + suffix:
                what = "database" if not suffix else f"database's {suffix[1:]} file"
                raise SettingError(option, f"{path} is the data folder's {what}; give another file")
    for name in KEPT_FOLDERS:
        if _inside(target, resolved(Path(data_dir) / name)):
            raise SettingError(
                option,
                f"{path} is in the data folder's {name} folder, which "
                f"the tool keeps; give a {'folder' if folder else 'file'} "
                f"elsewhere",
            )
    try:
        mode = os.stat(path).st_mode
    except OSError:
        return  # not there yet (or a dangling link, which replacing does not follow)
    if not (stat.S_ISREG(mode) or stat.S_ISDIR(mode)):  # a folder is refused where it matters
        raise SettingError(
            option,
            f"{path} is not a regular file (a device or a pipe); give "
            f"a {'folder' if folder else 'file name'}",
        )
