"""The best a player can do within the same limits: the ceiling of every way of betting, and
a search for the best progression of the live plan.

The ceiling is worked out in the engine (`quindle_odds.ceiling`): each round stakes on one
dozen or column an amount the table's chips make exactly, at most the table maximum and at
most the balance above the loss floor (initial balance - loss limit), chosen afresh for each
balance. It is a bound for every plan on that table, the live plan and the fixed plan alike;
it does not change the wheel's edge (each unit staked still loses 1/37 on average).

The search (the engine's `progression_search`) is a branch and bound: for a prefix, the
chance of any progression that begins with it is at most that of playing the prefix and
then any stake per balance until the next hit (a small decision problem, solved from
above, so each value on the way is a bound); a prefix whose bound cannot beat the list is
left out with everything that begins with it, the others are priced exactly with the live
plan's own chain. The list holds plans a player tells apart: a progression that plays
exactly as a shorter (or smaller) one is folded into it, and those that differ only from a
step on that a run plays less than once in 100 runs are one row.
"""

from __future__ import annotations

import dataclasses
import math
import time

import numpy as np

import quindle_odds
from quindle_sim.best.list_rules import DEFAULT_TIME_LIMIT, RARE_PLAYS, TIE_DIGITS  # noqa: F401
from quindle_sim.exact.plans import WHEEL_EDGE


@dataclasses.dataclass(frozen=True)
class CeilingOdds:
    goal_chance: float  # from the initial balance
    expected_rounds: float  # rounds with a bet, under the best stakes
    expected_loss: float  # initial balance minus the expected final balance
    step: float  # the grid of balances: the chips' smallest common step
    balances: tuple[float, ...]  # every balance of the grid from the floor up to below the goal
    stakes: tuple[float, ...]  # one best stake for each balance (0 where no bet is possible)
    chances: tuple[float, ...]  # chance of reaching the goal from each balance
    states: int
    bold_share: float  # share of the balances with a bet whose best stake reaches
    # the goal with one hit


def ceiling_odds(initial_balance, goal, max_loss, table_limit, chips) -> CeilingOdds:
    """The highest chance of reaching the goal that any way of betting has on this table
    (table_limit None or inf: no limit). ValueError, naming the argument, for a balance not
    above 0, a goal or loss limit below 0, a chip that is no whole number of cents, and
    above the engine's cap."""
    solved = quindle_odds.ceiling(initial_balance, goal, max_loss, table_limit, tuple(chips))
    balances = np.frombuffer(solved["balances"], dtype=np.float64)
    stakes = np.frombuffer(solved["stakes"], dtype=np.float64)
    betting = stakes > 0
    target = round(initial_balance, 2) + round(goal, 2)
    # within half a cent: the balances are sums of cents held as doubles
    bold = betting & (balances + 2 * stakes >= target - 0.005)
    return CeilingOdds(
        goal_chance=solved["goal_chance"],
        expected_rounds=solved["expected_rounds"],
        # every unit staked loses the wheel's edge on average, whatever the stakes
        expected_loss=solved["expected_staked"] * WHEEL_EDGE,
        step=solved["step"],
        balances=tuple(balances.tolist()),
        stakes=tuple(stakes.tolist()),
        chances=tuple(np.frombuffer(solved["chances"], dtype=np.float64).tolist()),
        states=solved["states"],
        bold_share=float(bold.sum() / betting.sum()) if betting.any() else 0.0,
    )


# ---- the search for the best progression ------------------------------------------------

SLICE_SECONDS = 0.1
"""The engine works in slices this long, so that the progress line moves."""


@dataclasses.dataclass(frozen=True)
class ProgressionOdds:
    progression: tuple[int, ...]  # whole base units; the best of its row
    goal_chance: float  # the exact value of that progression (the live plan)
    expected_rounds: float
    expected_loss: float
    states: int
    plays_per_step: tuple[float, ...]  # how often a run plays each step, on average
    most_staked: float  # the most it stakes in one run of misses
    beginning: tuple[int, ...]  # the steps its row's variants share
    rare_tail: bool  # the variants differ after `beginning`, in rarely played steps
    variants: int = 1  # of the row, priced
    lowest_chance: float = 0.0  # of the row's variants priced

    @property
    def loss_per_unit_staked(self):
        return WHEEL_EDGE  # every unit staked loses the wheel's edge on average


@dataclasses.dataclass(frozen=True)
class SearchResult:
    best: tuple[ProgressionOdds, ...]  # best first; ties: the shorter, then the smaller stakes
    proven: bool  # no progression of the space not priced can beat the list
    upper_bound: float  # the highest chance any progression not priced could have
    space_size: int  # the progressions of the space
    priced: int
    screened: int  # bounds worked out
    folded: int  # progressions that play exactly as a shorter or smaller one
    not_worked_out: int  # progressions above the engine's caps, never ranked
    stopped: str | None  # what ended the search before it was proven, in words
    seconds: float
    stop: BaseException | None = None  # the Ctrl+C or stop signal that ended it

    @property
    def interrupted(self) -> bool:
        return self.stop is not None

    @property
    def best_proven(self) -> bool:
        """No progression not priced can beat the best (the rest of the list may still)."""
        return self.proven or (bool(self.best) and self.upper_bound <= self.best[0].goal_chance)


def default_max_stake(base_unit, initial_balance, goal, max_loss, table_limit) -> int:
    """The most whole base units one step may stake: what the loss limit and the table
    maximum allow (at least 1)."""
    limit = max_loss if table_limit is None else min(max_loss, table_limit)
    units = math.floor(limit / base_unit + 1e-9)  # 0.3 / 0.1 is 2.9999999999999996
    return max(1, int(units))


def space_size(max_steps, max_stake) -> int:
    return sum(max_stake**steps for steps in range(1, max_steps + 1))


def rank(odds: ProgressionOdds):
    """Sort key: the highest chance first; ties to the shorter, then the smaller stakes."""
    return (-round(odds.goal_chance, TIE_DIGITS), len(odds.progression), odds.progression)


def folded_count(status, max_steps, max_stake) -> int:
    """The progressions the engine folded: those priced that play as a shorter one, and
    every progression of the subtrees it folded whole (a subtree at depth d holds every
    progression that begins with its root)."""
    total = status["folded_alike"]
    for depth, subtrees in enumerate(status["folded_subtrees"], 1):
        total += subtrees * space_size_from(depth, max_steps, max_stake)
    return total


def space_size_from(depth, max_steps, max_stake) -> int:
    """Progressions that begin with a given one of `depth` steps, itself included."""
    return sum(max_stake**extra for extra in range(0, max_steps - depth + 1))


def search_progressions(
    base_unit,
    initial_balance,
    goal,
    max_loss,
    table_limit,
    *,
    max_steps=8,
    max_stake=None,
    top=10,
    time_limit=DEFAULT_TIME_LIMIT,
    prefixes=None,
    on_progress=None,
) -> SearchResult:
    """The best `top` rows of the progressions of 1 to max_steps steps of 1 to max_stake base
    units (default: default_max_stake), proven by the engine's branch and bound (every
    chance it reports is that progression's exact value). time_limit (seconds; None: no
    limit) and prefixes (prefixes the engine may take; a budget of work every machine spends
    alike) end it early, Ctrl+C or a stop signal too; the result then says what is proven:
    the best found and the highest chance any progression not priced could have.
    on_progress(status, seconds) is called between slices of work."""
    if max_stake is None:
        max_stake = default_max_stake(base_unit, initial_balance, goal, max_loss, table_limit)
    search = quindle_odds.progression_search(
        base_unit, initial_balance, goal, max_loss, table_limit, max_steps, max_stake, top
    )
    started = time.monotonic()
    deadline = None if time_limit is None else started + time_limit
    stop, stopped, proven = None, None, False
    try:
        while True:
            left = (
                SLICE_SECONDS
                if deadline is None
                else min(SLICE_SECONDS, max(0.0, deadline - time.monotonic()))
            )
            budget = None if prefixes is None else max(1, prefixes - search.status()["taken"])
            proven = search.run(left, budget)
            status = search.status()
            if proven:
                break
            if on_progress is not None:
                on_progress(status, time.monotonic() - started)
            if status["out_of_memory"]:
                stopped = "stopped at its memory budget"
                break
            if prefixes is not None and status["taken"] >= prefixes:
                stopped = "stopped at its budget of work"
                break
            if deadline is not None and time.monotonic() >= deadline:
                stopped = f"stopped at the time limit of {time_limit:g} s"
                break
    except KeyboardInterrupt as signalled:  # Ctrl+C or a stop signal: keep what was found
        from quindle_sim.console import stop_signals

        stop_signals.taken()
        stop = signalled
        stopped = f"stopped by {_signal_words(signalled)}"
    status = search.status()
    rows = tuple(_odds(row, base_unit, initial_balance) for row in search.rows())
    return SearchResult(
        best=rows,
        proven=proven,
        upper_bound=status["upper_bound"],
        space_size=space_size(max_steps, max_stake),
        priced=status["priced"],
        screened=status["screened"],
        folded=folded_count(status, max_steps, max_stake),
        not_worked_out=status["not_worked_out"],
        stopped=stopped,
        seconds=time.monotonic() - started,
        stop=stop,
    )


def _signal_words(error) -> str:
    from quindle_sim.console import stop_signals

    return stop_signals.name_of(stop_signals.signal_of(error))


def _odds(row, base_unit, initial_balance) -> ProgressionOdds:
    return ProgressionOdds(
        progression=row["progression"],
        goal_chance=row["goal_chance"],
        expected_rounds=row["expected_rounds"],
        expected_loss=round(initial_balance, 2) - row["expected_final_balance"],
        states=row["states"],
        plays_per_step=row["plays_per_step"],
        most_staked=round(row["most_staked_units"] * base_unit, 2),
        beginning=row["beginning"],
        rare_tail=row["rare_tail"],
        variants=row["variants_priced"],
        lowest_chance=row["lowest_chance"],
    )
