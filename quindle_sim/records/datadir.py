"""The data folder (database, outbox, charts, the tool's APPDATA): checked usable
before anything is played, so that a run never finds out at its end that it
cannot keep its results.

`check_data_dir` makes the folder and its subfolders and writes and removes a
probe file in each; a folder that is a file, cannot be made or cannot be written to,
or holds a database file that is none, is refused with one line naming how the
folder was chosen (--data-dir, $VELMORA_DATA_DIR or the default, the user's own data
folder), before anything is made in it; temporary files that killed processes left are
removed (quindle_sim.records.leftovers). The database is written first when the run journal opens
(quindle_sim.records.journal), with the same kind of refusal.
"""

from __future__ import annotations

import contextlib
import os
import sqlite3
from pathlib import Path

from quindle_sim.console.guard import SettingError
from quindle_sim.output.checks import probe
from quindle_sim.output.paths import DATABASE_NAME
from quindle_sim.records.leftovers import remove_stale_parts

DATA_DIR_ENV = "VELMORA_DATA_DIR"
APP_NAME = "quindle"
DEFAULT_NAMED_BY = "the default data folder"
# as argparse shows it (% doubled)
OWN_DATA_DIR_HELP = f"~/.local/share/{APP_NAME} on Linux, %%LOCALAPPDATA%%\\{APP_NAME} on Windows"


def default_data_dir() -> Path:
    """The user's own data folder (~/.local/share/quindle, %LOCALAPPDATA%\\quindle, ...): an
    installed command runs from anywhere, so the working folder cannot be the place."""
    import platformdirs  # only once a command needs its folder, inside its guard

    return Path(platformdirs.user_data_dir(APP_NAME, appauthor=False))


def data_dir_from(option: Path | None) -> tuple[Path, str]:
    """The data folder and how it was named: --data-dir, else $VELMORA_DATA_DIR, else the
    user's own."""
    if option is not None:
        return option, "--data-dir"
    from_env = os.environ.get(DATA_DIR_ENV)
    if from_env:
        return Path(from_env), DATA_DIR_ENV
    return default_data_dir(), DEFAULT_NAMED_BY


SUBFOLDERS = ("outbox", "charts", "appdata")


def _reason(error: OSError) -> str:
    return error.strerror or str(error)


def _make(folder: Path, named_by: str) -> None:
    if folder.exists() and not folder.is_dir():
        raise SettingError(named_by, f"{folder} is a file, not a folder")
    try:
        folder.mkdir(parents=True, exist_ok=True)
    except OSError as error:
        raise SettingError(named_by, f"cannot make the folder {folder}: {_reason(error)}") from None


def _check_database(folder: Path, named_by: str) -> None:
    """A database file already there must be one: refused before anything is made beside it."""
    path = folder / DATABASE_NAME
    if not (path.exists() or path.is_symlink()):
        return
    try:
        with contextlib.closing(
            sqlite3.connect(path.absolute().as_uri() + "?mode=ro", uri=True, timeout=0)
        ) as db:
            db.execute("PRAGMA schema_version").fetchone()
    except sqlite3.Error as error:
        if "locked" in str(error) or "busy" in str(error):
            return  # another program writes it: the journal waits for it (--lock-timeout)
        raise SettingError(named_by, f"cannot write the database {path}: {error}") from None


def check_data_dir(folder: Path, named_by: str) -> Path:
    """The folder, made and writable with its subfolders, rid of the temporary files of
    killed processes; SettingError otherwise, before anything is made when the folder or
    its database is unusable."""
    folder = Path(folder)
    if folder.exists() and not folder.is_dir():
        raise SettingError(named_by, f"{folder} is a file, not a folder")
    if folder.is_dir():
        _check_database(folder, named_by)
        for name in SUBFOLDERS:
            if (folder / name).exists() and not (folder / name).is_dir():
                raise SettingError(named_by, f"{folder / name} is a file, not a folder")
    _make(folder, named_by)
    probe(folder, named_by)
    for name in SUBFOLDERS:
        _make(folder / name, named_by)
        probe(folder / name, named_by)
    remove_stale_parts(folder)
    return folder


def check_form_folder(path: Path, setting: str) -> None:
    """The data folder's saved-form folder: made and writable."""
    if Path(path).is_dir():
        raise SettingError(setting, f"{path} is a folder; give a file name")
    _make(Path(path).parent, setting)
    probe(Path(path).parent, setting)
