"""The cross-check of `analyse`: complete Quindle_Strategy runs of the player's plan on
the stand-in's table, at full speed.

Each run is the strategy's own live run as `play --speed inf --no-chart` plays it, on a
table made afresh with the player's chips, table limit and balance, whose wheel is
seeded from the analysis seed and the run's number (so run k is the same whatever
--runs says). What the strategy hands the host at the end (its record, balance series
and mail) is kept in memory instead: these runs are the analysis's, not a player's, so
nothing is stored or mailed, and the run journal holds the analysis as one entry (a
thousand rows would bury the player's own runs in `quindle runs`).

Each finished run is one entry appended to `results`, so a run cut short by Ctrl+C
counts nothing and every figure is of whole runs. A run that the host's table ends with an
error (as a live run ends: the strategy catches nothing; e.g. at "Stake_us" an FTW run
asks for an older result than the screen shows) is left out, and counted in `errors`.
"""

from __future__ import annotations

import collections
import math
import time
from typing import NamedTuple

from quindle_sim.analyse.interval import interval
from quindle_sim.console.progress import LONG_SECONDS, TICK_SECONDS, bar, duration
from quindle_sim.output.text import INDENT

TO_ADDRESS = "player@example.com"  # never used: the mail stays in memory
PACE_SECONDS = 1.0  # the runs of the first second tell how long all of them take


class RunResult(NamedTuple):
    outcome: str  # the word the run named
    final_balance: object  # the balance the strategy booked
    rounds: int  # spins with a bet
    watched: int  # spins watched without a bet


class _HostKeepingTheReport:
    """The stand-in's operations, but the end-of-run storage and mail stay here."""

    def __init__(self, velmora):
        self._velmora = velmora
        self.record = None

    def __getattr__(self, name):
        return getattr(self._velmora, name)

    def save_balance(self, values):
        return None

    def save_data(self, record):
        self.record = dict(zip(self._velmora.RECORD_FIELDS, record))

    def send_email(self, *args, **kwargs):
        return None


class CrossCheck:
    def __init__(self, settings, runs: int, seed):
        self.settings, self.asked, self.seed = settings, runs, seed
        self.results: list[RunResult] = []
        self.errors: list[tuple[int, str]] = []  # (run number, the error)
        self.seconds = 0.0
        self._shown_at = 0.0

    @property
    def done(self) -> int:
        """The runs played to their end."""
        return len(self.results)

    @property
    def attempted(self) -> int:
        return len(self.results) + len(self.errors)

    def run(self, progress) -> None:
        """The runs, shown with the time so far; after the first second, when at that
        pace they take more than a minute, a line says so and how to play fewer."""
        import Quindle
        import Velmora

        s = self.settings
        clock = Velmora.ScaledClock(math.inf)
        Velmora.configure(chips=s.chips, table_limit=s.table_limit, balance=s.balance, clock=clock)
        host = _HostKeepingTheReport(Velmora)
        own_host, own_time = Quindle.Velmora, Quindle.time
        Quindle.Velmora, Quindle.time = host, clock
        started = time.perf_counter()
        with progress.ticking("cross-check") as ticker:
            try:
                self._play(Quindle, Velmora, host, progress, ticker)
            finally:
                Quindle.Velmora, Quindle.time = own_host, own_time
                self.seconds = time.perf_counter() - started

    def _play(self, Quindle, Velmora, host, progress, ticker) -> None:
        s = self.settings
        forecast_said = False
        for number in range(self.asked):
            Velmora.configure(seed=f"{self.seed}/{number}")
            table = Velmora.configure_table(s.casino, s.table)
            try:
                Quindle.Quindle_Strategy(
                    s.casino,
                    s.table,
                    s.currency,
                    s.base_unit,
                    s.balance,
                    s.goal,
                    s.max_loss,
                    [s.plan.target, s.plan.wait, s.plan.progression],
                    TO_ADDRESS,
                    "sim",
                    False,
                )
            except Exception as error:
                self.errors.append((number, f"{type(error).__name__}: {error}"))
            else:
                with_bet = table.spins_with_bets
                self.results.append(
                    RunResult(
                        host.record["result"],
                        host.record["balance"],
                        with_bet,
                        table.spin_count - with_bet,
                    )
                )
            Velmora.calls.clear()
            elapsed = ticker.elapsed()
            if not forecast_said and elapsed >= PACE_SECONDS:
                forecast_said = True
                expected = elapsed / self.attempted * self.asked
                if expected > LONG_SECONDS:
                    progress.line(
                        f"{INDENT}At this pace the {self.asked} runs take about "
                        f"{duration(expected)}; --runs N plays fewer (0: none), and "
                        f"Ctrl+C keeps the runs done so far"
                    )
            if number % 20 == 0 or elapsed - self._shown_at >= TICK_SECONDS:
                self._shown_at = elapsed
                shown = f"{self.attempted}/{self.asked}"
                width = max(5, min(30, progress.width() - len(shown) - 25))
                ticker.show(f"{bar(self.attempted / self.asked, width)} {shown}")

    # -- what the runs show ---------------------------------------------------------

    def counts(self, words) -> dict[str, int]:
        counted = collections.Counter(result.outcome for result in self.results)
        return {word: counted.get(word, 0) for word in words}

    def reached(self) -> int:
        return sum(1 for result in self.results if result.outcome == "Won")

    def share(self) -> float | None:
        return self.reached() / self.done if self.done else None

    def interval(self) -> tuple[float, float] | None:
        return interval(self.reached(), self.done) if self.done else None

    def holds(self, exact: float) -> bool | None:
        """Whether the exact chance lies in the 95% interval of the share."""
        found = self.interval()
        return None if found is None else found[0] <= exact <= found[1]

    def mean(self, field: str) -> float | None:
        if not self.done:
            return None
        return sum(getattr(result, field) for result in self.results) / self.done

    def final_balances(self) -> dict:
        """Final balance -> share of the runs, ascending."""
        counted = collections.Counter(result.final_balance for result in self.results)
        return {balance: counted[balance] / self.done for balance in sorted(counted)}
