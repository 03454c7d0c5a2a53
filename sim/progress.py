"""Progress output that redraws in place on a terminal and falls back to plain lines."""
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

    def status(self, text):
        """A passing status; only shown on a terminal, where the next one replaces it."""
        if not self.interactive:
            return
        self.stream.write("\r\x1b[K" + text)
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
