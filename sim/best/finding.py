"""The ceiling of every way of betting and the search for the best progressions, for one
set of amounts, as `optimise` and the section "How far from the best" of `analyse` use
them (the engine is sim.best.search).

A ceiling the engine cannot work out (more states than it takes) is kept as the reason
why, so that `analyse` still runs; the search keeps what it found when Ctrl+C ends it.
"""
from __future__ import annotations

import dataclasses
import time

from sim.best import search as best_plans
from sim.best.amounts import DEFAULT_MAX_STEPS, Amounts
from sim.console.progress import bar
from sim.output.text import listed

QUICK_WORK = 1_200_000
"""States the quick search may price in all, counting a progression of k steps on a grid of
n balances (in base units, from the loss floor to the goal) as k x n: measured, that is
about a fifth of a second here, half of the search's time budget."""


def quick_space(most: int, amounts) -> tuple[int, int]:
    """(steps, largest stake) of the quick search of `analyse`: a space that the engine
    prices whole within its time, so that the same settings always give the same best
    ("best of all N"): every stake up to `most`, in as many steps as the work allows (at
    least one)."""
    grid = (amounts.max_loss + amounts.goal) / amounts.base_unit

    def work(steps):
        return sum(most ** k * k * grid for k in range(1, steps + 1))

    steps = 1
    while steps < DEFAULT_MAX_STEPS and work(steps + 1) <= QUICK_WORK and \
            best_plans.space_size(steps + 1, most) <= best_plans.WHOLE_SPACE_LIMIT:
        steps += 1
    return steps, most


@dataclasses.dataclass
class BestFinding:
    amounts: Amounts
    max_steps: int
    max_stake: int
    top: int
    seed: int | None
    ceiling: best_plans.CeilingOdds | None = None
    ceiling_why_not: str | None = None
    search: best_plans.SearchResult | None = None
    search_why_not: str | None = None
    seconds: float = 0.0   # of the search

    @property
    def interrupted(self) -> bool:
        return self.search is not None and self.search.interrupted

    def work_out_ceiling(self) -> None:
        a = self.amounts
        try:
            self.ceiling = best_plans.ceiling_odds(a.balance, a.goal, a.max_loss,
                                                   a.table_limit, list(a.chips))
        except ValueError as error:  # above the engine's state cap
            self.ceiling_why_not = str(error)

    def run_search(self, progress, time_budget=None) -> None:
        space = best_plans.space_size(self.max_steps, self.max_stake)

        def shown(priced, best):
            lead = f"searching {priced:,} of {space:,} progressions"
            if best is not None:
                lead += f"; best so far {100 * best.goal_chance:.2f} % ({listed(best.progression)})"
            width = max(5, min(20, progress.width() - len(lead) - 4))
            progress.status(f"{bar(priced / space, width)} {lead}")

        started = time.perf_counter()
        try:
            self.search = best_plans.search_progressions(
                *self.amounts.engine_arguments, max_steps=self.max_steps,
                max_stake=self.max_stake, top=self.top, seed=self.seed, on_progress=shown,
                time_budget=time_budget)
        except ValueError as error:  # settings the engine refuses
            self.search_why_not = str(error)
        finally:
            self.seconds = time.perf_counter() - started
            progress.done()

    @property
    def best(self) -> best_plans.ProgressionOdds | None:
        return self.search.best[0] if self.search and self.search.best else None
