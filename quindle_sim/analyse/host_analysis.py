"""What the host's own analysis reports: the module's Quindle_Percentage for the player's
base unit, then Quindle_Optimal_Base_Unit over the table's chips, as the host calls them.

Both simulate the module's fixed plan (10,000 runs of Quindle_Simulator per estimate),
not the player's. Each estimate is kept, with its time, the moment it is finished, so
an analysis cut short keeps those; `shown` is told of each one as it comes. Each shows
how far it is with its time so far, and one that takes more than a minute says so.
"""

from __future__ import annotations

import dataclasses
import time

from quindle_sim.console.progress import LONG_SECONDS, TICK_SECONDS, bar

RUNS = 10_000  # of every estimate
PACE_SECONDS = 1.0  # the runs of an estimate's first second tell how long it takes


@dataclasses.dataclass(frozen=True)
class Estimate:
    base_unit: object
    percentage: float  # as Quindle_Percentage returns it
    seconds: float

    @property
    def chance(self) -> float:
        return self.percentage / 100

    @property
    def reached(self) -> int:
        """The runs that reached the goal (the percentage has two decimals of 10,000 runs)."""
        return round(self.percentage * RUNS / 100)


class CountingSimulator:
    """Stands in for the module's simulator so that an estimate can show how far it is,
    and, after its first second, how long it takes at that pace (`on_pace`)."""

    def __init__(self, simulator, progress, ticker, label, on_pace):
        self.simulator, self.progress, self.ticker, self.label = simulator, progress, ticker, label
        self.on_pace = on_pace
        self.runs = 0
        self._paced = False
        self._shown_at = 0.0

    def __call__(self, *args):
        self.runs += 1
        result = self.simulator(*args)
        elapsed = self.ticker.elapsed()
        if not self._paced and elapsed >= PACE_SECONDS:
            self._paced = True
            self.on_pace(self.label, elapsed / self.runs * RUNS)
        if self.runs % 250 == 0 or elapsed - self._shown_at >= TICK_SECONDS:
            self._shown_at = elapsed
            counted = f"{self.runs}/{RUNS}"
            width = max(5, min(30, self.progress.width() - len(self.label) - len(counted) - 15))
            self.ticker.show(f"{bar(self.runs / RUNS, width)} {counted}")
        return result


class HostAnalysis:
    """`spins_of(base_unit)`: the fixed plan's exact expected spins there, None where
    not worked out; with the pace of an estimate finished, it tells how long the next
    one takes before it starts. An estimate expected to take more than a minute says
    so (`long(label, seconds)`), before it starts or after its first second."""

    def __init__(
        self,
        quindle,
        progress,
        shown,
        spins_of=lambda base_unit: None,
        long=lambda label, seconds: None,
    ):
        self.quindle, self.progress, self.shown = quindle, progress, shown
        self.spins_of, self.long = spins_of, long
        self.single: Estimate | None = None
        self.chips: list[Estimate] = []
        self.best = None  # (chip, percentage) as Quindle_Optimal_Base_Unit answers
        self._seconds_per_spin = None

    @property
    def finished(self) -> int:
        return len(self.chips) + (self.single is not None)

    def _estimate(self, label, base_unit, percentage, *rest) -> Estimate:
        q = self.quindle
        own_simulator = q.Quindle_Simulator
        spins = self.spins_of(base_unit)
        said = []

        def on_pace(label, seconds):
            if not said and seconds > LONG_SECONDS:
                said.append(seconds)
                self.long(label, seconds)

        if spins and self._seconds_per_spin:
            on_pace(label, self._seconds_per_spin * spins * RUNS)
        with self.progress.ticking(label) as ticker:
            q.Quindle_Simulator = CountingSimulator(
                own_simulator, self.progress, ticker, label, on_pace
            )
            try:
                started = time.perf_counter()
                found = percentage(base_unit, *rest)
                seconds = time.perf_counter() - started
            finally:
                q.Quindle_Simulator = own_simulator
        if spins:
            self._seconds_per_spin = seconds / (spins * RUNS)
        return Estimate(base_unit, found, seconds)

    def run(self, settings) -> None:
        q = self.quindle
        own_percentage = q.Quindle_Percentage

        def estimate(base_unit, *rest):
            self.chips.append(self._estimate(f"chip {base_unit}", base_unit, own_percentage, *rest))
            self.shown("chip", self.chips[-1])
            return self.chips[-1].percentage

        s = settings
        try:
            self.single = self._estimate(
                f"base unit {s.base_unit}",
                s.base_unit,
                own_percentage,
                s.balance,
                s.goal,
                s.max_loss,
                None,
                False,
            )
            self.shown("base unit", self.single)
            q.Quindle_Percentage = estimate
            self.best = q.Quindle_Optimal_Base_Unit(
                s.casino, s.table, s.currency, s.balance, s.goal, s.max_loss, None
            )
        finally:
            q.Quindle_Percentage = own_percentage
