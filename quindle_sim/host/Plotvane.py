"""Stand-in for the host chart module: a live balance chart without a window.

Every operation is logged in Velmora.calls. The chart keeps the series it is
given (each update brings the whole series so far; only what is new is taken,
so an update costs as little at the ten-thousandth round as at the first);
run() draws the balance over the rounds with a bet (what the strategy's
"spins" count) into a PNG file in the data folder (matplotlib's Agg canvas, no
GUI) instead of handing a window over, and keeps its path in `png_path`. The
title names the run, the plan (setting chart_caption) and, once the strategy
has saved its record, the outcome, broken after commas to the chart's width (a
plan of more than CAPTION_LINES lines keeps its last step after an ellipsis);
the balance axis its currency
(chart_currency); the goal and loss floor are drawn when the settings
chart_goal / chart_floor name them (see Velmora.configure). The PNG is written
whole or not at all.
"""

from __future__ import annotations

import re
from typing import NamedTuple

import _storage
import Velmora


class Update(NamedTuple):
    strategy_name: str
    spins: list  # the objects as passed, not copies
    balances: list
    stake: object


class Plotvane:
    """The live chart of one run."""

    instances: list["Plotvane"] = []
    """Every chart made since the last Velmora.reset(), oldest first."""

    def __init__(self, title, strategy_name, icon_path, initial_balance):
        Velmora._record_call("Plotvane", (title, strategy_name, icon_path, initial_balance), {})
        self.title = title
        self.strategy_name = strategy_name
        self.icon_path = icon_path  # the icon file is not opened
        self.initial_balance = initial_balance
        self.spins: list = []  # the series of the latest update
        self.balances: list = []
        self.last_update: Update | None = None
        self.update_count = 0
        self.keep_alive_count = 0
        self.png_path = None
        Plotvane.instances.append(self)
        Velmora._notify("Plotvane", (title, strategy_name, icon_path, initial_balance), {}, self)

    def update_graph(self, strategy_name, spins, balances, stake):
        """Takes one update: the full series so far and the stake."""
        args = (strategy_name, spins, balances, stake)
        Velmora._record_call("Plotvane.update_graph", args, {})
        if len(spins) != len(balances):
            raise ValueError(f"{len(spins)} spins but {len(balances)} balances")
        self._follow(spins, balances)
        self.last_update = Update(strategy_name, spins, balances, stake)
        self.update_count += 1
        Velmora._notify("Plotvane.update_graph", args, {}, None)

    def _follow(self, spins, balances):
        have = len(self.spins)
        # A series that does not go on from the chart's (shorter, or another
        # point where the chart's last one is) replaces it. Checking the last
        # point alone keeps an update's cost to what it adds.
        if (
            len(spins) < have
            or have
            and (spins[have - 1], balances[have - 1]) != (self.spins[-1], self.balances[-1])
        ):
            self.spins, self.balances, have = [], [], 0
        self.spins.extend(spins[have:])
        self.balances.extend(balances[have:])

    def keep_alive(self):
        """A real chart would process its window events here."""
        Velmora._record_call("Plotvane.keep_alive", (), {})
        self.keep_alive_count += 1
        Velmora._notify("Plotvane.keep_alive", (), {}, None)

    @property
    def points(self) -> list[tuple]:
        """(spin, balance) pairs of the latest update."""
        return list(zip(self.spins, self.balances))

    def run(self):
        """Writes the chart as a PNG into <data folder>/charts (path in png_path)."""
        Velmora._record_call("Plotvane.run", (), {})
        self.save_png(note=Velmora.last_saved_result())
        Velmora._notify("Plotvane.run", (), {}, None)

    def save_png(self, *, last_point=None, note=None):
        """Draws the points so far (and `last_point`, a (spin, balance) pair, after
        them, or in place of the last one at the same spin) into a new PNG in
        <data folder>/charts and returns its path; not a host operation, so it
        is not logged. `note` (the outcome) goes into the title."""
        from matplotlib.backends.backend_agg import FigureCanvasAgg
        from matplotlib.figure import Figure
        from matplotlib.ticker import MaxNLocator

        settings = Velmora.settings()
        spins, balances = self.spins, self.balances
        if last_point is not None:
            # A run cut short within a round ends at the spin of its last point.
            if spins and spins[-1] == last_point[0]:
                spins, balances = spins[:-1], balances[:-1]
            spins, balances = spins + [last_point[0]], balances + [last_point[1]]
        figure = Figure(figsize=(8, 4.5), dpi=100)
        FigureCanvasAgg(figure)
        axes = figure.add_subplot()
        if spins:
            axes.plot(spins, balances, marker="o", markersize=3, linewidth=1.5, label="balance")
        axes.axhline(
            self.initial_balance, color="grey", linestyle="--", linewidth=1, label="initial balance"
        )
        if settings["chart_goal"] is not None:
            axes.axhline(
                settings["chart_goal"],
                color="tab:green",
                linestyle=":",
                linewidth=1.5,
                label="goal",
            )
        if settings["chart_floor"] is not None:
            axes.axhline(
                settings["chart_floor"],
                color="tab:red",
                linestyle=":",
                linewidth=1.5,
                label="loss floor",
            )
        # A run of few spins still gets a spin axis of whole numbers from 0.
        last_spin = max(1, max(spins, default=1))
        axes.set_xlim(-0.5, last_spin + 0.5)
        axes.xaxis.set_major_locator(MaxNLocator(integer=True))
        head = f"{self.title}: {self.strategy_name}"
        if settings["run_id"] is not None:
            head += f", run {settings['run_id']}"
        if note:
            head += f": {note}"
        axes.set_xlabel("rounds with a bet")
        currency = settings["chart_currency"]
        axes.set_ylabel(f"balance ({currency})" if currency else "balance")
        axes.grid(True, alpha=0.3)
        axes.legend(loc="best")
        # The title is fitted to the width the axes have without it (a wide title would
        # make tight_layout narrow them), then the layout makes room above for its lines.
        figure.tight_layout()
        axes.set_title(_fitted_title(axes, head, settings["chart_caption"]))
        figure.tight_layout()

        path = _storage.write_new_file(
            Velmora.data_dir() / "charts",
            self.strategy_name,
            ".png",
            lambda file: figure.savefig(file, format="png"),
            settings["run_id"],
        )
        self.png_path = path
        return path


CAPTION_LINES = 3
"""Lines the plan may take in the title; a longer one loses steps before its last to an
ellipsis (the run's record keeps it whole)."""


def _fitted_title(axes, head, caption):
    """`head` and `caption` broken after commas into lines as wide as the axes."""
    renderer = axes.figure.canvas.get_renderer()
    measured = axes.title

    def fits(line):
        measured.set_text(line)
        return measured.get_window_extent(renderer).width <= axes.bbox.width

    lines = _broken(_pieces(head), fits)
    if caption:
        pieces = _pieces(caption)
        shown = _broken(pieces, fits)
        if len(shown) > CAPTION_LINES:
            # the most pieces that still fit with the ellipsis and the last step
            def cut(kept):
                return _broken(pieces[:kept] + ["\N{HORIZONTAL ELLIPSIS},"] + pieces[-1:], fits)

            low, high = 0, len(pieces) - 1
            while low < high:
                middle = (low + high + 1) // 2
                low, high = (
                    (middle, high) if len(cut(middle)) <= CAPTION_LINES else (low, middle - 1)
                )
            shown = cut(low)
        lines += shown
    return "\n".join(lines)


def _pieces(text):
    """`text` cut after each comma (and the space after it): where a line may break."""
    return [piece for piece in re.findall(r"[^,]*,? ?", text) if piece]


def _broken(pieces, fits):
    lines, line = [], ""
    for piece in pieces:
        if line and not fits((line + piece).rstrip()):
            lines.append(line.rstrip())
            line = piece
        else:
            line += piece
    return lines + [line.rstrip()]


Velmora._reset_hooks.append(Plotvane.instances.clear)
