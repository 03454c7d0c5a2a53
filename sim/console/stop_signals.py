"""How a command is told to stop: Ctrl+C, SIGTERM, SIGHUP and, on Windows,
Ctrl+Break and the console's close, all ending it the same way.

While a command runs, the first of them raises `Interrupted` (a
KeyboardInterrupt that knows its signal), so every place that keeps a run cut
short by Ctrl+C keeps it for the others too; later ones are dropped, since the
command is already stopping. Two stretches must not be cut in half:

* from `hold()` to `release()`: making a journal row and getting ready to run;
  a signal that comes meanwhile is raised by release(), inside the code that
  drops the row again;
* from `begin_ending()` (the strategy settles its outcome) to the command's
  exit, a signal no longer stops anything; it is only noted, and `late()` says
  which one came ("a late interrupt").

`shielded()` drops signals while a stopped command saves what it had.
"""
from __future__ import annotations

import contextlib
import os
import signal
import threading

RAISE, HOLD, LATE, DROP = "raise", "hold", "late", "drop"
CONSOLE_CLOSE_GRACE = 4.5  # seconds: Windows ends the process about 5 s after the close


class Interrupted(KeyboardInterrupt):
    def __init__(self, signum: int = signal.SIGINT):
        super().__init__(signum)
        self.signum = signum


def signal_of(error: BaseException) -> int:
    return getattr(error, "signum", signal.SIGINT)


def exit_status(signum: int) -> int:
    return 128 + int(signum)


def name_of(signum: int) -> str:
    if signum == signal.SIGINT:
        return "Ctrl+C"
    if signum == getattr(signal, "SIGBREAK", None):
        return "the console's close" if _state["console_closed"] else "Ctrl+Break"
    return signal.Signals(signum).name


_state = {"mode": RAISE, "pending": None, "late": None, "console_closed": False,
          "process_ends": False}
_previous_handlers = {}  # what a caller in the same process had before the command
_finished = threading.Event()
_console_handler = []  # keeps the ctypes callback alive


def _handler(signum, frame):
    mode = _state["mode"]
    if mode == RAISE:
        _state["mode"] = DROP
        raise Interrupted(signum)
    if mode == HOLD and _state["pending"] is None:
        _state["pending"] = signum
    elif mode == LATE and _state["late"] is None:
        _state["late"] = signum


def stop_signals() -> list[int]:
    names = ("SIGINT", "SIGTERM", "SIGHUP", "SIGBREAK")
    return [getattr(signal, name) for name in names if hasattr(signal, name)]


def process_ends_after_command() -> None:
    """`python -m sim`: the interpreter shuts down once the command has finished."""
    _state["process_ends"] = True


def install() -> None:
    """Called when a command starts, in the main thread."""
    _state.update(mode=RAISE, pending=None, late=None, console_closed=False)
    _finished.clear()
    for signum in stop_signals():
        try:
            current = signal.getsignal(signum)
            if current is signal.SIG_IGN:  # e.g. SIGHUP under nohup
                continue
            if current is not _handler:
                _previous_handlers[signum] = current
            signal.signal(signum, _handler)
        except (OSError, ValueError):  # not the main thread, or not settable here
            pass
    if os.name == "nt":
        _watch_console_close()


def finished() -> None:
    """The command has kept what it had: a closing console may end the process now.
    When the process ends next, a stop that comes while the interpreter shuts down
    is ignored (Python would give the signal back its default action, which kills
    without a word); a caller in the same process gets its own handlers back."""
    _state["mode"] = DROP
    for signum in stop_signals():
        with contextlib.suppress(OSError, ValueError):
            if signal.getsignal(signum) is _handler:
                previous = _previous_handlers.pop(signum, signal.SIG_DFL)
                signal.signal(signum, signal.SIG_IGN if _state["process_ends"] else previous)
    _finished.set()


def _watch_console_close() -> None:
    # Python maps only Ctrl+C and Ctrl+Break to signals; the close of the console
    # comes on a thread of its own, and the process ends when the handler returns.
    with contextlib.suppress(Exception):
        import _thread
        import ctypes
        from ctypes import wintypes

        close_events = {2, 5, 6}  # CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT

        @ctypes.WINFUNCTYPE(wintypes.BOOL, wintypes.DWORD)
        def on_console_event(event):
            if event not in close_events:
                return False
            _state["console_closed"] = True
            _thread.interrupt_main(signal.SIGBREAK)
            _finished.wait(CONSOLE_CLOSE_GRACE)
            return True

        if ctypes.windll.kernel32.SetConsoleCtrlHandler(on_console_event, True):
            _console_handler.append(on_console_event)


@contextlib.contextmanager
def _mode(mode):
    previous = _state["mode"]
    _state["mode"] = mode
    try:
        yield
    finally:
        _state["mode"] = previous


def hold() -> None:
    """Signals wait from here until release()."""
    if _state["mode"] == RAISE:
        _state.update(mode=HOLD, pending=None)


def release() -> None:
    """Signals stop the command again; one that came while held is raised now."""
    if _state["mode"] != HOLD:
        return
    pending, _state["pending"] = _state["pending"], None
    if pending is not None:
        _state["mode"] = DROP
        raise Interrupted(pending)
    _state["mode"] = RAISE


@contextlib.contextmanager
def shielded():
    """Signals are dropped while a stopped command saves what it had."""
    if _state["mode"] == LATE:
        yield
        return
    with _mode(DROP):
        yield


def begin_ending() -> None:
    """From here to the exit, a signal is only noted."""
    _state["mode"] = LATE


def ending() -> bool:
    return _state["mode"] == LATE


def late() -> int | None:
    """The first signal that came after begin_ending(), if any."""
    return _state["late"]
