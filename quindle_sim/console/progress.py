"""Progress output that redraws in place on a terminal and falls back to plain lines.

A passing status is cut to the terminal's width: a longer one would wrap, and
the redraw, which clears only the line the cursor is on, would leave a trail.
Work that may take long runs under `ticking()`: a terminal shows what it is and
the time it has taken, redrawn every second by a helper thread, so the time
moves on also while one call into the modules runs for seconds (their long loops
give other threads their turns).
"""

import contextlib
import shutil
import sys
import threading
import time

from quindle_sim.console import stop_signals

TICK_SECONDS = 1.0
LONG_SECONDS = 60.0  # work expected to take longer says so before it goes on


def duration(seconds: float) -> str:
    """ "7 s", "3 min 05 s", "2 h 04 min"."""
    whole = int(round(seconds))
    if whole < 60:
        return f"{whole} s"
    minutes, secs = divmod(whole, 60)
    if minutes < 60:
        return f"{minutes} min {secs:02d} s"
    hours, minutes = divmod(minutes, 60)
    return f"{hours} h {minutes:02d} min"


class Ticker:
    """What a long piece of work shows while it runs: its label, a detail the work
    changes as it goes (`show`), and the time since it began."""

    def __init__(self, progress, label: str, separator: str = " "):
        self.progress, self.label, self.separator, self.detail = progress, label, separator, ""
        self.started = time.monotonic()

    def elapsed(self) -> float:
        return time.monotonic() - self.started

    def text(self) -> str:
        return (
            self.label
            + (self.separator + self.detail if self.detail else "")
            + f", {duration(self.elapsed())}"
        )

    def show(self, detail: str | None = None) -> None:
        """A new detail (from the work itself, in the main thread)."""
        if detail is not None:
            self.detail = detail
        self.progress.status(self.text())


class Progress:
    def __init__(self, stream=None):
        self.stream = stream or sys.stdout
        self.interactive = self.stream.isatty()
        self._status_shown = False
        self._lock = threading.Lock()  # the ticking thread draws too

    def line(self, text):
        """A line that stays."""
        with self._lock:
            self._clear_status()
            print(text, file=self.stream, flush=True)

    def width(self) -> int:
        return shutil.get_terminal_size().columns

    def status(self, text):
        """A passing status; only shown on a terminal, where the next one replaces it.
        Long work says how far it is here: a safe point for a stop that was lost."""
        stop_signals.check()
        self._draw(text)

    def _draw(self, text):
        if not self.interactive:
            return
        with self._lock:
            self.stream.write("\r\x1b[K" + text[: max(1, self.width() - 1)])
            self.stream.flush()
            self._status_shown = True

    def done(self):
        with self._lock:
            self._clear_status()

    def _clear_status(self):
        if self._status_shown:
            self.stream.write("\r\x1b[K")
            self._status_shown = False

    @contextlib.contextmanager
    def ticking(self, label: str, separator: str = " "):
        """The block's work shown with its elapsed time on a terminal; yields its Ticker."""
        ticker = Ticker(self, label, separator)
        stop = threading.Event()

        def redraw():
            while not stop.wait(TICK_SECONDS):
                try:
                    self._draw(ticker.text())
                except Exception:  # a closed output: the command itself finds out
                    return

        # The first redraw after a tick: the module may still say something as it starts.
        helper = threading.Thread(target=redraw, daemon=True) if self.interactive else None
        if helper is not None:
            helper.start()
        try:
            yield ticker
        finally:
            stop.set()
            if helper is not None:
                helper.join()
            with contextlib.suppress(OSError, ValueError):
                self.done()


def bar(fraction, width=30):
    filled = int(round(max(0.0, min(1.0, fraction)) * width))
    return "[" + "#" * filled + "-" * (width - filled) + "]"
