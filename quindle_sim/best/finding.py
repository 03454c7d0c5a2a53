"""The ceiling of every way of betting and the search for the best progressions, for one
set of amounts, as `optimise` and the section "How far from the best" of `analyse` use
them (the engine is quindle_sim.best.search).

A ceiling the engine cannot work out (more states than it takes) is kept as the reason
why, so that `analyse` still runs; the search keeps what it found when its time limit,
Ctrl+C or a stop signal ends it.
"""

from __future__ import annotations

import dataclasses
import time

from quindle_sim.best import search as best_plans
from quindle_sim.best.amounts import Amounts
from quindle_sim.output.text import pct

QUICK_PREFIXES = 2_000
"""Prefixes the search of `analyse` may take: a budget of work that every machine spends
alike, so the same settings always give the same answer; at balance 100, goal 20, loss
limit 60 it proves the best of up to 8 steps after about 40, in a few milliseconds."""


@dataclasses.dataclass
class BestFinding:
    amounts: Amounts
    max_steps: int
    max_stake: int
    top: int
    ceiling: best_plans.CeilingOdds | None = None
    ceiling_why_not: str | None = None
    search: best_plans.SearchResult | None = None
    search_why_not: str | None = None
    seconds: float = 0.0  # of the search

    @property
    def interrupted(self) -> bool:
        return self.search is not None and self.search.interrupted

    def work_out_ceiling(self) -> None:
        a = self.amounts
        try:
            self.ceiling = best_plans.ceiling_odds(
                a.balance, a.goal, a.max_loss, a.table_limit, list(a.chips)
            )
        except ValueError as error:  # above the engine's state cap
            self.ceiling_why_not = str(error)

    def run_search(self, progress, time_limit=None, prefixes=None) -> None:
        """Searches the space; `progress` shows the best found and the most any
        progression not priced could have, closing in, with the time spent."""
        started = time.perf_counter()

        def shown(status, seconds):
            best = status["best"]
            text = (
                f"best so far {'-' if best is None else pct(best)}; none above "
                f"{pct(status['upper_bound'])}; {status['priced']:,} priced; "
                f"{seconds:.1f} s"
            )
            progress.status(f"searching: {text}")

        try:
            self.search = best_plans.search_progressions(
                *self.amounts.engine_arguments,
                max_steps=self.max_steps,
                max_stake=self.max_stake,
                top=self.top,
                time_limit=time_limit,
                prefixes=prefixes,
                on_progress=shown,
            )
        except ValueError as error:  # settings the engine refuses
            self.search_why_not = str(error)
        finally:
            self.seconds = time.perf_counter() - started
            progress.done()

    @property
    def best(self) -> best_plans.ProgressionOdds | None:
        return self.search.best[0] if self.search and self.search.best else None
