"""How a command is told to stop: Ctrl+C, SIGTERM, SIGHUP and, on Windows,
Ctrl+Break and the console's close, all ending it the same way.

The tool installs the handlers before anything else (quindle_sim/__init__.py under
`python -m quindle_sim`, quindle_sim/__main__.py for the console command), held until it
can take a stop (`release()`); a caller in the same process gets them from
quindle_sim.cli.main. In the mode RAISE every signal raises
`Interrupted` (a KeyboardInterrupt that knows the first stop signal of the
command), the second one too: a raise that lands in a callback whose errors
Python only reports (a weakref callback, an import lock's) is lost, so it is
delivered again a moment after Python reports it (sys.unraisablehook), and the
next safe point (`check()`) raises one that something else swallowed. The stop
is `taken()` once a command's own code has caught it; from then on signals are
dropped, since the command is already stopping. Three stretches must not be cut
in half:

* from `hold()` to `release()`: making a journal row and getting ready to run,
  or settling a round; a signal that comes meanwhile is raised by release();
* from `begin_ending()` (the strategy settles its outcome) to the command's
  exit, a signal no longer stops anything; it is only noted, and `late()` says
  which one came ("a late interrupt");
* `shielded()`: signals are dropped while a stopped command saves what it had.
"""

from __future__ import annotations

import contextlib
import os
import signal
import sys
import threading

RAISE, HOLD, LATE, DROP = "raise", "hold", "late", "drop"
CONSOLE_CLOSE_GRACE = 4.5  # seconds: Windows ends the process about 5 s after the close
REDELIVERY_DELAY = 0.005  # seconds: long after the hook that saw a stop lost has returned


class Interrupted(KeyboardInterrupt):
    def __init__(self, signum: int = signal.SIGINT):
        super().__init__(signum)
        self.signum = signum


def stop_signals() -> list[int]:
    names = ("SIGINT", "SIGTERM", "SIGHUP", "SIGBREAK")  # SIGINT first: see _take_over
    return [getattr(signal, name) for name in names if hasattr(signal, name)]


def name_of(signum: int) -> str:
    if signum == signal.SIGINT:
        return "Ctrl+C"
    if signum == getattr(signal, "SIGBREAK", None):
        return "the console's close" if _state["console_closed"] else "Ctrl+Break"
    return signal.Signals(signum).name


_FRESH = {
    "mode": HOLD,
    "pending": None,
    "requested": None,
    "in_flight": False,
    "taken": False,
    "late": None,
    "console_closed": False,
}
_state = {**_FRESH, "installed": False, "process_ends": False}
_previous_handlers = {}  # what a caller in the same process had before the command
_previous_unraisable_hook = []
_finished = threading.Event()
_console_handler = []  # keeps the ctypes callback alive


def requested() -> int | None:
    """The first stop signal of the command, if one came (a late one does not count)."""
    return _state["requested"]


def signal_of(error: BaseException | None = None) -> int:
    """The signal a stop comes from: the error's, else the command's first, else Ctrl+C."""
    return getattr(error, "signum", None) or _state["requested"] or signal.SIGINT


def _raise(signum: int):
    if _state["requested"] is None:
        _state["requested"] = signum
    _state["in_flight"] = True
    raise Interrupted(_state["requested"])


def _handler(signum, frame):
    mode = _state["mode"]
    if mode == RAISE:
        _raise(signum)
    elif mode == HOLD and _state["pending"] is None:
        _state["pending"] = signum
        if _state["requested"] is None:
            _state["requested"] = signum
    elif mode == LATE and _state["late"] is None:
        _state["late"] = signum


def _unraisable(unraisable) -> None:
    # A stop raised inside a callback that Python runs and only reports. It is delivered
    # again a moment later from a thread: in the main thread, or from a thread started
    # at once, the handler would run inside this hook, where its raise is lost too.
    # Until then the next check() raises it.
    if isinstance(unraisable.exc_value, Interrupted) and _state["in_flight"]:
        again = threading.Timer(REDELIVERY_DELAY, _deliver, (unraisable.exc_value.signum,))
        again.daemon = True
        again.start()
        return
    hook = _previous_unraisable_hook[0] if _previous_unraisable_hook else sys.__unraisablehook__
    hook(unraisable)


def _deliver(signum: int) -> None:
    # A signal sent to the main thread wakes it from a wait, as the first one did;
    # where there is none to send (Windows), the interpreter is told directly. Not once
    # the command has finished: the signal's own action might be back.
    if not _state["installed"] or signal.getsignal(signum) is not _handler:
        return
    if hasattr(signal, "pthread_kill"):
        signal.pthread_kill(threading.main_thread().ident, signum)
    else:
        import _thread

        _thread.interrupt_main(signum)


def process_ends_after_command() -> None:
    """The tool started as a program: the interpreter shuts down once the command has
    finished."""
    _state["process_ends"] = True


def _take_over(signum: int) -> None:
    while True:
        try:
            current = signal.getsignal(signum)
            if current is signal.SIG_IGN:  # e.g. SIGHUP under nohup
                return
            if current is not _handler:
                _previous_handlers[signum] = current
            signal.signal(signum, _handler)
            return
        except KeyboardInterrupt:  # Python's own Ctrl+C handler, just before ours took over
            _handler(signal.SIGINT, None)
        except (OSError, ValueError):  # not the main thread, or not settable here
            return


def install() -> None:
    """The handlers, with signals held until release(); called first thing in the main
    thread. Again before finished() it changes nothing: a held signal stays held."""
    if _state["installed"]:
        return
    _state.update(_FRESH, installed=True)
    _finished.clear()
    for signum in stop_signals():
        _take_over(signum)
    if sys.unraisablehook is not _unraisable:
        _previous_unraisable_hook[:] = [sys.unraisablehook]
        sys.unraisablehook = _unraisable
    if os.name == "nt":
        _enable_ctrl_c()
        _watch_console_close()


def finished() -> None:
    """The command has kept what it had: a closing console may end the process now.
    When the process ends next, a stop that comes while the interpreter shuts down
    is ignored (Python would give the signal back its default action, which kills
    without a word); a caller in the same process gets its own handlers back."""
    _state.update(mode=DROP, installed=False)
    for signum in stop_signals():
        with contextlib.suppress(OSError, ValueError):
            if signal.getsignal(signum) is _handler:
                previous = _previous_handlers.pop(signum, signal.SIG_DFL)
                signal.signal(signum, signal.SIG_IGN if _state["process_ends"] else previous)
    if sys.unraisablehook is _unraisable and not _state["process_ends"]:
        sys.unraisablehook = (
            _previous_unraisable_hook.pop() if _previous_unraisable_hook else sys.__unraisablehook__
        )
    _finished.set()


def _enable_ctrl_c() -> None:
    # A Windows process started in a new process group has Ctrl+C turned off until it
    # turns it back on.
    with contextlib.suppress(Exception):
        import ctypes

        ctypes.windll.kernel32.SetConsoleCtrlHandler(None, False)


def _watch_console_close() -> None:
    # Python maps only Ctrl+C and Ctrl+Break to signals; the close of the console
    # comes on a thread of its own, and the process ends when the handler returns.
    if _console_handler:
        return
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


def release() -> None:
    """Signals stop the command again; one that came while held is raised now."""
    if _state["mode"] != HOLD:
        return
    _state["mode"] = RAISE
    if _state["pending"] is not None:
        pending, _state["pending"] = _state["pending"], None
        _raise(pending)


def hold() -> None:
    """Signals wait from here until release() (a stop that was lost on its way too)."""
    if _state["mode"] == RAISE:
        lost = _state["requested"] if _state["in_flight"] else None
        _state.update(mode=HOLD, pending=lost, in_flight=False)


@contextlib.contextmanager
def held():
    """Signals wait while the block runs and one that came is raised after it: for an
    import of compiled modules, which a stop would leave half made (scipy's turns it into
    an ImportError)."""
    holding = _state["mode"] == RAISE
    if holding:
        hold()
    try:
        yield
    finally:
        if holding:
            release()


def check() -> None:
    """A safe point of a long run: a stop raised but swallowed on its way (the
    command's own code never caught it) is raised again."""
    if _state["mode"] == RAISE and _state["in_flight"]:
        raise Interrupted(_state["requested"])


def taken() -> None:
    """The command's own code caught the stop: later signals are dropped."""
    if _state["mode"] != LATE:
        _state.update(mode=DROP, in_flight=False, taken=True)


@contextlib.contextmanager
def shielded():
    """Signals are dropped while a stopped command saves what it had (a stop
    that came is taken then, for good)."""
    previous = _state["mode"]
    if previous == LATE:
        yield
        return
    if _state["requested"] is not None:
        taken()
    _state["mode"] = DROP
    try:
        yield
    finally:
        if not _state["taken"]:
            _state["mode"] = previous


def begin_ending() -> None:
    """From here to the exit, a signal is only noted."""
    _state.update(mode=LATE, in_flight=False)


def ending() -> bool:
    return _state["mode"] == LATE


def late() -> int | None:
    """The first signal that came after begin_ending(), if any."""
    return _state["late"]
