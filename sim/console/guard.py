"""The one place where every command of the tool ends, however it ends.

`run_command` calls a command and turns what comes out of it into one line on
standard error and an exit status:

* `SettingError` / `UsageError` (a refused value, form file or data folder):
  the line names the setting and what is allowed, and points at the command's
  --help; status 2. Commands raise
  these before the first host call, so nothing has been played or recorded.
* `Stopped`: a command that was cut short and kept what it had (an interrupted
  or failed run, the estimates so far) says what it kept; status 128 + the
  signal after Ctrl+C (130), SIGTERM or SIGHUP (sim.console.stop_signals), 1 when the
  table or the strategy failed.
* `KeyboardInterrupt` from anywhere else: "interrupted"; status 128 + the signal.
* `BrokenPipeError` (the reader of standard output went away, `| head`): no
  traceback and no further output; status 141, as a shell reports SIGPIPE.
* `ModuleNotFoundError` for the build (Quindle, the installer, the odds engine, numpy, scipy,
  matplotlib): how to get a Python that has it; status 1.

Commands that must keep something when cut short catch BaseException, save
under `shielded()` (a second Ctrl+C is dropped while the saving is done) and raise
`Stopped` or re-raise.
"""
from __future__ import annotations

import contextlib
import errno
import os
import sys

from sim.console import stop_signals
from sim.console.stop_signals import shielded  # noqa: F401  (where the commands take it from)

EXIT_USAGE = 2
EXIT_INTERRUPTED = 130
EXIT_BROKEN_PIPE = 141
EXIT_NOT_BUILT = 1

BUILD_MODULES = {"Quindle", "Add_strategy_Quindle", "quindle_odds", "numpy", "scipy", "matplotlib"}


class UsageError(Exception):
    """A request the tool refuses before doing anything; the text is one line."""


class SettingError(UsageError):
    """A refused setting: `setting` is how the user gave it ("--balance",
    "form file x.json: QL_progs"), `problem` says what is wrong and what is allowed."""

    def __init__(self, setting: str, problem: str):
        super().__init__(f"{setting}: {problem}")
        self.setting, self.problem = setting, problem


class Stopped(Exception):
    """A command cut short that kept what it had; `line` says what, `status` is the exit status."""

    def __init__(self, line: str, status: int = EXIT_INTERRUPTED):
        super().__init__(line)
        self.line, self.status = line, status


def say(prog: str, text: str) -> None:
    print(f"{prog}: {text}", file=sys.stderr, flush=True)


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
                raise BrokenPipeError(errno.EPIPE, "the reader of standard output is gone") \
                    from error
            raise

    def write(self, text):
        return self._guarded(self._stream.write, text)

    def flush(self):
        return self._guarded(self._stream.flush)

    def __getattr__(self, name):
        return getattr(self._stream, name)


def run_command(prog: str, command, *args) -> int:
    enable_ctrl_c()
    stop_signals.install()
    if os.name == "nt" and sys.stdout is not None and not isinstance(sys.stdout, _WindowsPipe):
        sys.stdout = _WindowsPipe(sys.stdout)
    try:
        return _outcome(prog, command, *args)
    finally:
        stop_signals.finished()


def _outcome(prog: str, command, *args) -> int:
    try:
        try:
            return command(*args)
        except UsageError as error:
            say(prog, f"error: {error} (see {prog} --help)")
            return EXIT_USAGE
        except Stopped as stop:
            say(prog, stop.line)
            return stop.status
    except KeyboardInterrupt as error:  # also one that comes while a refusal is said
        with contextlib.suppress(OSError, ValueError):
            say(prog, "interrupted")
        return stop_signals.exit_status(stop_signals.signal_of(error))
    except BrokenPipeError:
        silence_stdout()
        return EXIT_BROKEN_PIPE
    except ModuleNotFoundError as error:
        if error.name not in BUILD_MODULES:
            raise
        say(prog, f"error: this Python ({sys.executable}) has no module {error.name!r}; "
                  f"build and install everything with `bash scripts/setup.sh`, then run "
                  f"`.venv/bin/python -m sim` from the repository root")
        return EXIT_NOT_BUILT


def silence_stdout() -> None:
    """Points standard output at the null device, so that the interpreter's own
    flush at exit does not fail on the closed pipe again."""
    try:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, sys.stdout.fileno())
    except (OSError, ValueError):
        pass


def enable_ctrl_c() -> None:
    """A Windows process started in a new process group has Ctrl+C turned off
    until it turns it back on, which is done here."""
    if os.name != "nt":
        return
    with contextlib.suppress(Exception):
        import ctypes
        ctypes.windll.kernel32.SetConsoleCtrlHandler(None, False)
