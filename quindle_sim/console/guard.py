"""The one place where every command of the tool ends, however it ends.

`run_command` calls a command and turns what comes out of it into one line on
standard error and an exit status (quindle_sim.console.exits):

* `SettingError` / `UsageError` (a refused value, form file or data folder):
  the line names the setting and what is allowed, and points at the command's
  --help; status 2. Commands raise these before the first host call, so nothing
  has been played or recorded.
* `LockBusy`: another program held the database's lock past --lock-timeout
  before the command could begin; nothing recorded; status 75.
* `NotWritten`: a file the command was asked to write after its work could not
  be written; the line names the file and the error; status 1.
* `Stopped`: a command that was cut short and kept what it had (an interrupted
  or failed run, the estimates so far) says what it kept; status 128 + the
  stop signal (quindle_sim.console.stop_signals) unless it names its own, 1 when the
  table or the strategy failed.
* `KeyboardInterrupt` from anywhere else: "interrupted"; status 128 + the signal.
* `BrokenPipeError` (the reader of standard output went away, `| head`): no
  traceback and no further output; status 141, as a shell reports SIGPIPE.
* `ModuleNotFoundError` for the build (Quindle, the installer, the odds engine, numpy, scipy,
  matplotlib): how to get a Python that has it; status 1.

Commands that must keep something when cut short catch BaseException, save
under `shielded()` (later signals are dropped while the saving is done) and raise
`Stopped` or re-raise.
"""

from __future__ import annotations

import contextlib
import errno
import os
import sys

from quindle_sim.console import stop_signals
from quindle_sim.console.exits import Exit, stopped_by
from quindle_sim.console.stop_signals import shielded  # noqa: F401  (where the commands take it from)

BUILD_MODULES = {
    "Quindle",
    "Add_strategy_Quindle",
    "quindle_odds",
    "numpy",
    "scipy",
    "matplotlib",
    "platformdirs",
}


class UsageError(Exception):
    """A request the tool refuses before doing anything; the text is one line."""


class SettingError(UsageError):
    """A refused setting: `setting` is how the user gave it ("--balance",
    "form file x.json: QL_progs"), `problem` says what is wrong and what is allowed."""

    def __init__(self, setting: str, problem: str):
        super().__init__(f"{setting}: {problem}")
        self.setting, self.problem = setting, problem


class LockBusy(Exception):
    """The database stayed locked by another program before anything was recorded."""


class NotWritten(Exception):
    """A file that could not be written (whole); `path` and `reason` say which and why."""

    def __init__(self, path, reason: str):
        super().__init__(f"cannot write {path}: {reason}")
        self.path, self.reason = path, reason


class Stopped(Exception):
    """A command cut short that kept what it had; `line` says what, `status` is the
    exit status (by default that of the stop signal that came)."""

    def __init__(self, line: str, status: int | None = None):
        super().__init__(line)
        self.line = line
        self.status = stopped_by(stop_signals.signal_of()) if status is None else status


def say(prog: str, text: str) -> None:
    print(f"{prog}: {text}", file=sys.stderr, flush=True)


def interrupted(prog: str, error: BaseException) -> int:
    """The line and the status of a stop that no command kept anything for."""
    stop_signals.taken()
    with contextlib.suppress(OSError, ValueError):
        say(prog, "interrupted")
    return stopped_by(stop_signals.signal_of(error))


class _WindowsPipe:
    """Standard output on Windows, where a write to a pipe whose reader went
    away fails with EINVAL instead of EPIPE: it is reported as BrokenPipeError."""

    def __init__(self, stream):
        self._stream = stream

    def _guarded(self, method, *args):
        try:
            return method(*args)
        except OSError as error:
            if error.errno == errno.EINVAL:
                raise BrokenPipeError(
                    errno.EPIPE, "the reader of standard output is gone"
                ) from error
            raise

    def write(self, text):
        return self._guarded(self._stream.write, text)

    def flush(self):
        return self._guarded(self._stream.flush)

    def __getattr__(self, name):
        return getattr(self._stream, name)


def run_command(prog: str, command, *args) -> int:
    if os.name == "nt" and sys.stdout is not None and not isinstance(sys.stdout, _WindowsPipe):
        sys.stdout = _WindowsPipe(sys.stdout)
    try:
        return _outcome(prog, command, *args)
    except KeyboardInterrupt as error:  # a second stop in the instant before the first was taken
        stop_signals.taken()
        return stopped_by(stop_signals.signal_of(error))


def _outcome(prog: str, command, *args) -> int:
    try:
        try:
            stop_signals.check()
            return command(*args)
        except UsageError as error:
            say(prog, f"error: {error} (see {prog} --help)")
            return Exit.USAGE
        except LockBusy as error:
            say(prog, f"error: {error}")
            return Exit.LOCK_BUSY
        except NotWritten as error:
            say(prog, str(error))
            return Exit.FAILED
        except Stopped as stop:
            say(prog, stop.line)
            return stop.status
    except KeyboardInterrupt as error:  # also one that comes while a refusal is said
        return interrupted(prog, error)
    except BrokenPipeError:
        silence_stdout()
        return Exit.BROKEN_PIPE
    except ModuleNotFoundError as error:
        if error.name not in BUILD_MODULES:
            raise
        say(
            prog,
            f"error: this Python ({sys.executable}) has no module {error.name!r}; "
            f"install the wheel with its dependencies (pip install quindle-...whl), or "
            f"in a clone build and install everything with `bash scripts/setup.sh` and "
            f"run `.venv/bin/quindle`",
        )
        return Exit.FAILED


def silence_stdout() -> None:
    """Points standard output at the null device, so that the interpreter's own
    flush at exit does not fail on the closed pipe again."""
    try:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, sys.stdout.fileno())
    except (OSError, ValueError):
        pass
