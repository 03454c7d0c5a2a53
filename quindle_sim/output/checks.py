"""The outputs a command was asked for, checked together before its work begins.

One rule for every output: the output itself (a file, or the --charts folder) is made,
the folder it goes into must already be there (a missing one is refused, named, so a
mistyped folder does not become a new tree). First, every output must be a place of
its own: no file is another output, the charts folder or one of its pictures, and at
most one output is standard output (`-`). Then none may land on what the data folder
keeps (quindle_sim.output.paths), and each must be writable. Nothing is made or written here:
a refusal after these checks finds everything as it was.
"""

from __future__ import annotations

import os
import tempfile
from pathlib import Path

from quindle_sim.console.guard import NotWritten, SettingError
from quindle_sim.output.paths import STDOUT, check_not_kept, resolved


def check_outputs(data_dir: Path, files, charts=None, chart_names=()) -> None:
    """`files`: (option, path or None) of every file the command writes at its end;
    `charts`: (option, folder or None) of its pictures, named `chart_names`."""
    files = [(option, path) for option, path in files if path is not None]
    charts_option, folder = charts if charts is not None else (None, None)
    check_distinct(files, charts_option, folder, chart_names)
    for option, path in files:
        if path is not STDOUT:
            check_not_kept(path, option, data_dir)
            check_output_file(path, option)
    if folder is not None:
        check_not_kept(folder, charts_option, data_dir, folder=True)
        for name in chart_names:
            check_not_kept(folder / name, charts_option, data_dir)
        check_output_folder(folder, charts_option)


def check_distinct(files, charts_option, folder, chart_names) -> None:
    to_stdout = [option for option, path in files if path is STDOUT]
    if len(to_stdout) > 1:
        raise SettingError(
            to_stdout[1],
            f"- is standard output, which {to_stdout[0]} already "
            f"writes to; give a file name for one of them",
        )
    taken = {}
    if folder is not None:
        taken[resolved(folder)] = f"the {charts_option} folder"
        for name in chart_names:
            taken[resolved(folder / name)] = f"a picture {charts_option} writes"
    for option, path in files:
        if path is STDOUT:
            continue
        where = resolved(path)
        if where in taken:
            raise SettingError(
                option, f"{path} is also {taken[where]}; give each output a place of its own"
            )
        taken[where] = f"the {option} file"


def _reason(error: OSError) -> str:
    return error.strerror or str(error)


def probe(folder: Path, setting: str) -> None:
    """Writes and removes a file in `folder`; SettingError naming `setting` when it cannot."""
    try:
        handle, trial = tempfile.mkstemp(dir=folder, prefix=".probe-")
        os.close(handle)
        os.unlink(trial)
    except OSError as error:
        raise SettingError(setting, f"cannot write in {folder}: {_reason(error)}") from None


def _folder_there(folder: Path, setting: str) -> None:
    if not folder.exists():
        raise SettingError(
            setting, f"the folder {folder} does not exist; make it first, or give another"
        )
    if not folder.is_dir():
        raise SettingError(setting, f"{folder} is a file, not a folder")


def check_output_file(path: Path, setting: str) -> None:
    """A file the command will write at its end: its folder is there and takes files."""
    path = Path(path)
    if path.is_dir():
        raise SettingError(setting, f"{path} is a folder; give a file name")
    _folder_there(path.parent, setting)
    probe(path.parent, setting)


def check_output_folder(path: Path, setting: str) -> None:
    """A folder the command will make (if needed) and write files into at its end."""
    path = Path(path)
    if path.suffix.lower() == ".png" and not path.is_dir():
        raise SettingError(
            setting,
            f"{path} names a PNG file; give a folder (the pictures are "
            f"several files, named by what they show)",
        )
    if path.exists() and not path.is_dir():
        raise SettingError(setting, f"{path} is a file, not a folder")
    _folder_there(path.parent, setting)
    probe(path if path.exists() else path.parent, setting)


def make_output_folder(path: Path) -> Path:
    """The --charts folder, made as its pictures are written (checked before)."""
    try:
        Path(path).mkdir(exist_ok=True)
    except OSError as error:
        raise NotWritten(path, _reason(error)) from None
    return Path(path)
