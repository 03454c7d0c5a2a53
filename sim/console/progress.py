"""Progress output that redraws in place on a terminal and falls back to plain lines.

A passing status is cut to the terminal's width: a longer one would wrap, and
the redraw, which clears only the line the cursor is on, would leave a trail.
"""
import shutil
import sys


class Progress:
    def __init__(self, stream=None):
        self.stream = stream or sys.stdout
        self.interactive = self.stream.isatty()
        self._status_shown = False

    def line(self, text):
        """A line that stays."""
        self._clear_status()
        print(text, file=self.stream, flush=True)

    def width(self) -> int:
        return shutil.get_terminal_size().columns

    def status(self, text):
        """A passing status; only shown on a terminal, where the next one replaces it."""
        if not self.interactive:
            return
        self.stream.write("\r\x1b[K" + text[:max(1, self.width() - 1)])
        self.stream.flush()
        self._status_shown = True

    def done(self):
        self._clear_status()

    def _clear_status(self):
        if self._status_shown:
            self.stream.write("\r\x1b[K")
            self._status_shown = False


def bar(fraction, width=30):
    filled = int(round(max(0.0, min(1.0, fraction)) * width))
    return "[" + "#" * filled + "-" * (width - filled) + "]"
