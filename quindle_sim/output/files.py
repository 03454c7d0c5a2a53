"""Writing a file whole, the one way every output of the tool is written (results, exports,
charts, forms, pending ends): into a temporary file beside it, then renamed over it, so that
a reader (a run waiting for its form, another analysis writing the same name) never finds
half a file, and a failed write leaves the old file as it was. The temporary file is opened
as any new file is, so the result gets the user's usual permissions; its name holds this
process's id, so that one left by a process that was killed can be told
(quindle_sim.records.leftovers).

A write that fails raises NotWritten with the file and the error: the command's work was
done, and the guard says which file could not be had (exit status 1)."""

from __future__ import annotations

import contextlib
import os
import sys
import time
import uuid
from pathlib import Path

from quindle_sim.console.guard import NotWritten
from quindle_sim.output.paths import STDOUT

REPLACE_ATTEMPTS = 50
REPLACE_PAUSE = 0.02  # seconds


def temporary_name(path: Path) -> Path:
    return path.with_name(f".{path.name}-{os.getpid()}-{uuid.uuid4().hex}.part")


def write_whole(path, content: str | bytes) -> Path:
    path = Path(path)
    temporary = temporary_name(path)
    data = content if isinstance(content, bytes) else content.encode("utf-8")
    try:
        with open(temporary, "xb") as file:
            file.write(data)
            file.flush()
            os.fsync(file.fileno())  # a power cut must not leave the new name on no data
        _replace(temporary, path)
    except OSError as error:
        _remove(temporary)
        raise NotWritten(path, error.strerror or str(error)) from None
    except BaseException:
        _remove(temporary)
        raise
    return path


@contextlib.contextmanager
def report_aside(*outputs):
    """While one of `outputs` is standard output (`-`), all else the command prints (its
    report, the host's own lines) goes to standard error, so that standard output holds
    that output alone."""
    if STDOUT not in outputs:
        yield
        return
    STDOUT.stream = sys.stdout
    try:
        with contextlib.redirect_stdout(sys.stderr):
            yield
    finally:
        STDOUT.stream = None


def write_output(path, content: str):
    """An output the user named: a file written whole, or standard output (`-`)."""
    if path is not STDOUT:
        return write_whole(path, content)
    stream = STDOUT.stream or sys.stdout
    try:
        stream.write(content)
        stream.flush()
    except BrokenPipeError:
        raise
    except OSError as error:
        raise NotWritten(path, error.strerror or str(error)) from None
    return path


def _remove(temporary: Path) -> None:
    try:
        temporary.unlink(missing_ok=True)
    except OSError:  # where it cannot even be removed, the next command takes it away
        pass


def _replace(temporary: Path, path: Path) -> None:
    for attempt in range(REPLACE_ATTEMPTS):
        try:
            os.replace(temporary, path)
            return
        except PermissionError:  # Windows: a reader has the file open this moment
            if os.name != "nt" or attempt == REPLACE_ATTEMPTS - 1:
                raise
            time.sleep(REPLACE_PAUSE)
