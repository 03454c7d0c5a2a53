"""The canvas every chart of the tool is drawn on, and its whole-file write.

matplotlib loads only when a chart is drawn: a command that draws none starts
without it."""

from __future__ import annotations

import io
from pathlib import Path

from quindle_sim.output.files import write_whole


def figure(width=9, height=5):
    """A figure on its own canvas, not pyplot's: nothing global, no window."""
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure

    drawn = Figure(figsize=(width, height), dpi=100)
    FigureCanvasAgg(drawn)
    return drawn


def save(drawn, path: Path) -> Path:
    drawn.tight_layout()
    picture = io.BytesIO()
    drawn.savefig(picture, format="png")
    return write_whole(path, picture.getvalue())
