"""The data folder (database, outbox, charts, the tool's APPDATA): checked usable
before anything is played, so that a run never finds out at its end that it
cannot keep its results.

`check_data_dir` makes the folder and its subfolders and writes and removes a
probe file in each; a folder that is a file, cannot be made or cannot be
written to is refused with one line naming how the folder was chosen
(--data-dir, $VELMORA_DATA_DIR or the default, the user's own data folder);
temporary files that killed processes
left are removed (sim.records.leftovers). The database itself is tried
when the run journal opens (sim.records.journal), with the same kind of refusal.
"""
from __future__ import annotations

import os
import tempfile
from pathlib import Path

from sim.console.guard import SettingError
from sim.records.leftovers import remove_stale_parts

DATA_DIR_ENV = "VELMORA_DATA_DIR"
APP_NAME = "quindle"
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
    return default_data_dir(), "the default data folder"


SUBFOLDERS = ("outbox", "charts", "appdata")


def _reason(error: OSError) -> str:
    return error.strerror or str(error)


def _probe(folder: Path, named_by: str) -> None:
    try:
        handle, probe = tempfile.mkstemp(dir=folder, prefix=".probe-")
        os.close(handle)
        os.unlink(probe)
    except OSError as error:
        raise SettingError(named_by, f"cannot write in {folder}: {_reason(error)}") from None


def _make(folder: Path, named_by: str) -> None:
    if folder.exists() and not folder.is_dir():
        raise SettingError(named_by, f"{folder} is a file, not a folder")
    try:
        folder.mkdir(parents=True, exist_ok=True)
    except OSError as error:
        raise SettingError(named_by, f"cannot make the folder {folder}: {_reason(error)}") from None


def check_data_dir(folder: Path, named_by: str) -> Path:
    """The folder, made and writable with its subfolders, rid of the temporary files of
    killed processes; SettingError otherwise."""
    folder = Path(folder)
    _make(folder, named_by)
    _probe(folder, named_by)
    for name in SUBFOLDERS:
        _make(folder / name, named_by)
        _probe(folder / name, named_by)
    remove_stale_parts(folder)
    return folder


def check_form_folder(path: Path, setting: str) -> None:
    """The folder a form file is written to: made and writable."""
    if Path(path).is_dir():
        raise SettingError(setting, f"{path} is a folder; give a file name")
    _make(Path(path).parent, setting)
    _probe(Path(path).parent, setting)


def check_output_file(path: Path, setting: str) -> None:
    """A file the command will write at its end: its folder exists and takes files."""
    path = Path(path)
    if path.is_dir():
        raise SettingError(setting, f"{path} is a folder; give a file name")
    if not path.parent.is_dir():
        raise SettingError(setting, f"the folder {path.parent} does not exist")
    _probe(path.parent, setting)


def check_output_folder(path: Path, setting: str) -> None:
    """A folder the command will write files into at its end: made, and takes files."""
    path = Path(path)
    if path.suffix.lower() == ".png" and not path.is_dir():
        raise SettingError(setting, f"{path} names a PNG file; give a folder (the pictures are "
                                    f"several files, named by what they show)")
    _make(path, setting)
    _probe(path, setting)
