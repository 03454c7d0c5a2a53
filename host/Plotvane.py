"""Stand-in for the host chart module: a live balance chart without a window.

Every operation is logged in Velmora.calls. The chart records the points it is
given; run() draws the balance over the spins into a PNG file in the data
folder (matplotlib's Agg canvas, no GUI) instead of handing a window over.
"""
from __future__ import annotations

import datetime
import re
from typing import NamedTuple

import Velmora


class Update(NamedTuple):
    strategy_name: str
    spins: list  # contents at call time
    balances: list
    stake: object
    spins_object: list  # the list objects as passed
    balances_object: list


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
        self.updates: list[Update] = []
        self.keep_alive_count = 0
        self.png_path = None
        Plotvane.instances.append(self)
        Velmora._notify("Plotvane", (title, strategy_name, icon_path, initial_balance), {}, self)

    def update_graph(self, strategy_name, spins, balances, stake):
        """Records one update: the full series so far and the stake."""
        args = (strategy_name, spins, balances, stake)
        Velmora._record_call("Plotvane.update_graph", args, {})
        if len(spins) != len(balances):
            raise ValueError(f"{len(spins)} spins but {len(balances)} balances")
        self.updates.append(Update(strategy_name, list(spins), list(balances), stake, spins, balances))
        Velmora._notify("Plotvane.update_graph", args, {}, None)

    def keep_alive(self):
        """A real chart would process its window events here."""
        Velmora._record_call("Plotvane.keep_alive", (), {})
        self.keep_alive_count += 1
        Velmora._notify("Plotvane.keep_alive", (), {}, None)

    @property
    def points(self) -> list[tuple]:
        """(spin, balance) pairs of the latest update."""
        if not self.updates:
            return []
        last = self.updates[-1]
        return list(zip(last.spins, last.balances))

    def run(self):
        """Writes the chart as a PNG into <data folder>/charts and prints its path."""
        Velmora._record_call("Plotvane.run", (), {})
        from matplotlib.backends.backend_agg import FigureCanvasAgg
        from matplotlib.figure import Figure
        from matplotlib.ticker import MaxNLocator

        figure = Figure(figsize=(8, 4.5), dpi=100)
        FigureCanvasAgg(figure)
        axes = figure.add_subplot()
        points = self.points
        if points:
            spins, balances = zip(*points)
            axes.plot(spins, balances, marker="o", markersize=3, linewidth=1.5, label="balance")
        axes.axhline(self.initial_balance, color="grey", linestyle="--", linewidth=1, label="initial balance")
        axes.set_title(f"{self.title}: {self.strategy_name}")
        axes.xaxis.set_major_locator(MaxNLocator(integer=True))
        axes.set_xlabel("spin")
        axes.set_ylabel("balance")
        axes.grid(True, alpha=0.3)
        axes.legend(loc="best")
        figure.tight_layout()

        folder = Velmora.data_dir() / "charts"
        folder.mkdir(parents=True, exist_ok=True)
        stem = datetime.datetime.now().strftime("%Y%m%d-%H%M%S") + "-" + re.sub(r"\W+", "_", str(self.strategy_name))
        number = len(list(folder.glob("*.png"))) + 1
        while list(folder.glob(f"{number:04d}-*.png")):
            number += 1
        path = folder / f"{number:04d}-{stem}.png"
        figure.savefig(path)
        self.png_path = path
        print(f"Chart saved to {path}")
        Velmora._notify("Plotvane.run", (), {}, None)


Velmora._reset_hooks.append(Plotvane.instances.clear)
