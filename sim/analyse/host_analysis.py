"""What the host's own analysis reports: the module's Quindle_Percentage for the player's
base unit, then Quindle_Optimal_Base_Unit over the table's chips, as the host calls them.

Both simulate the module's fixed plan (10,000 runs of Quindle_Simulator per estimate),
not the player's. Each estimate is kept, with its time, the moment it is finished, so
an analysis cut short keeps those; `shown` is told of each one as it comes.
"""
from __future__ import annotations

import dataclasses
import time

from sim.console.progress import bar

RUNS = 10_000  # of every estimate


@dataclasses.dataclass(frozen=True)
class Estimate:
    base_unit: object
    percentage: float   # as Quindle_Percentage returns it
    seconds: float

    @property
    def chance(self) -> float:
        return self.percentage / 100

    @property
    def reached(self) -> int:
        """The runs that reached the goal (the percentage has two decimals of 10,000 runs)."""
        return round(self.percentage * RUNS / 100)


class CountingSimulator:
    """Stands in for the module's simulator so that an estimate can show how far it is."""

    def __init__(self, simulator, progress, label):
        self.simulator, self.progress, self.label = simulator, progress, label
        self.runs = 0

    def __call__(self, *args):
        self.runs += 1
        if self.runs % 250 == 0:
            counted = f"{self.runs}/{RUNS}"
            width = max(5, min(30, self.progress.width() - len(self.label) - len(counted) - 5))
            self.progress.status(f"{self.label} {bar(self.runs / RUNS, width)} {counted}")
        return self.simulator(*args)


class HostAnalysis:
    def __init__(self, quindle, progress, shown):
        self.quindle, self.progress, self.shown = quindle, progress, shown
        self.single: Estimate | None = None
        self.chips: list[Estimate] = []
        self.best = None  # (chip, percentage) as Quindle_Optimal_Base_Unit answers

    @property
    def finished(self) -> int:
        return len(self.chips) + (self.single is not None)

    def run(self, settings) -> None:
        q = self.quindle
        own_simulator, own_percentage = q.Quindle_Simulator, q.Quindle_Percentage

        def estimate(base_unit, *rest):
            q.Quindle_Simulator = CountingSimulator(own_simulator, self.progress,
                                                    f"chip {base_unit}")
            started = time.perf_counter()
            percentage = own_percentage(base_unit, *rest)
            self.chips.append(Estimate(base_unit, percentage, time.perf_counter() - started))
            self.shown("chip", self.chips[-1])
            return percentage

        s = settings
        try:
            q.Quindle_Simulator = CountingSimulator(own_simulator, self.progress,
                                                    f"base unit {s.base_unit}")
            started = time.perf_counter()
            single = own_percentage(s.base_unit, s.balance, s.goal, s.max_loss, None, False)
            self.single = Estimate(s.base_unit, single, time.perf_counter() - started)
            self.shown("base unit", self.single)
            q.Quindle_Percentage = estimate
            self.best = q.Quindle_Optimal_Base_Unit(s.casino, s.table, s.currency, s.balance,
                                                    s.goal, s.max_loss, None)
        finally:
            q.Quindle_Simulator = own_simulator
            q.Quindle_Percentage = own_percentage
