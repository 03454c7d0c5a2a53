"""The best a player can do within the same limits: the ceiling of every way of betting, and
a search for the best progression of the live plan.

The ceiling is worked out in the engine (`quindle_odds.ceiling`): each round stakes on one
dozen or column an amount the table's chips make exactly, at most the table maximum and at
most the balance above the loss floor (initial balance - loss limit), chosen afresh for each
balance. It is a bound for every plan on that table, the live plan and the fixed plan alike;
it does not change the wheel's edge (each unit staked still loses 1/37 on average).

The search prices each progression exactly with the live plan's own chain (the engine's
`live_plans`), many at a time; every chance it reports is that progression's exact value.
"""
from __future__ import annotations

import dataclasses
import itertools
import math
import random
import time

import numpy as np

import quindle_odds
from sim.exact.plans import WHEEL_EDGE


@dataclasses.dataclass(frozen=True)
class CeilingOdds:
    goal_chance: float          # from the initial balance
    expected_rounds: float      # rounds with a bet, under the best stakes
    expected_loss: float        # initial balance minus the expected final balance
    step: float                 # the grid of balances: the chips' smallest common step
    balances: tuple[float, ...]  # every balance of the grid from the floor up to below the goal
    stakes: tuple[float, ...]   # one best stake for each balance (0 where no bet is possible)
    chances: tuple[float, ...]  # chance of reaching the goal from each balance
    states: int
    bold_share: float           # share of the balances with a bet whose best stake reaches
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
        goal_chance=solved["goal_chance"], expected_rounds=solved["expected_rounds"],
        # every unit staked loses the wheel's edge on average, whatever the stakes
        expected_loss=solved["expected_staked"] * WHEEL_EDGE,
        step=solved["step"], balances=tuple(balances.tolist()), stakes=tuple(stakes.tolist()),
        chances=tuple(np.frombuffer(solved["chances"], dtype=np.float64).tolist()),
        states=solved["states"],
        bold_share=float(bold.sum() / betting.sum()) if betting.any() else 0.0)


# ---- the search for the best progression ------------------------------------------------

WHOLE_SPACE_LIMIT = 20_000
"""Spaces of up to this many progressions are priced whole ("best of all N")."""

BATCH = 256
"""Progressions priced in one engine call: small enough for a lively progress line."""

BEAM_WIDTH = 100
"""The search extends this many of the best progressions of each length by one step."""

CLIMB_STARTS = 10
"""The hill climb starts from this many of the best progressions of each length."""

RANDOM_STARTS = 40
"""Random progressions the hill climb also starts from (drawn with the seed)."""

TIE_DIGITS = 12
"""Chances equal to this many decimals are a tie (the same plan written two ways, such as
10 and 10,10, differs by rounding alone)."""


@dataclasses.dataclass(frozen=True)
class ProgressionOdds:
    progression: tuple[int, ...]  # whole base units
    goal_chance: float            # the exact value of that progression (the live plan)
    expected_rounds: float
    expected_loss: float
    loss_per_unit_staked: float | None   # None when no stake is ever placed
    states: int


@dataclasses.dataclass(frozen=True)
class SearchResult:
    best: tuple[ProgressionOdds, ...]  # best first; ties: the shorter, then the smaller stakes
    covered_whole: bool                # True: "best of all N"; False: "best found"
    space_size: int                    # N, the number of progressions in the space
    candidates_priced: int
    method: str                        # how the space was covered, in words for the player
    interrupted: bool                  # Ctrl+C ended the search; best holds what was found
    not_worked_out: int = 0            # progressions above the engine's caps, never ranked
    folded: int = 0                    # left out of `best` for a shorter prefix that plays alike


def default_max_stake(base_unit, initial_balance, goal, max_loss, table_limit) -> int:
    """The most whole base units one step may stake: what the loss limit and the table
    maximum allow (at least 1)."""
    limit = max_loss if table_limit is None else min(max_loss, table_limit)
    units = math.floor(limit / base_unit + 1e-9)   # 0.3 / 0.1 is 2.9999999999999996
    return max(1, int(units))


def space_size(max_steps, max_stake) -> int:
    return sum(max_stake ** steps for steps in range(1, max_steps + 1))


def rank(odds: ProgressionOdds):
    """Sort key: the highest chance first; ties to the shorter, then the smaller stakes."""
    return (-round(odds.goal_chance, TIE_DIGITS), len(odds.progression), odds.progression)


class _Pricer:
    """Prices progressions in batches, each once, and keeps the best."""

    def __init__(self, base_unit, initial_balance, goal, max_loss, table_limit, top,
                 on_progress, deadline):
        self.settings = (base_unit, initial_balance, goal, max_loss)
        self.table_limit = table_limit
        self.initial = round(initial_balance, 2)
        self.top = top
        self.on_progress = on_progress
        self.deadline = deadline
        self.priced: dict[tuple[int, ...], ProgressionOdds] = {}
        self.refused: set[tuple[int, ...]] = set()
        self.best: list[ProgressionOdds] = []
        self.folded: set[tuple[int, ...]] = set()

    def out_of_time(self) -> bool:
        return self.deadline is not None and time.monotonic() >= self.deadline

    def price(self, progressions) -> list[ProgressionOdds]:
        """The odds of each worked out, in order; raises _OutOfTime once the budget is
        spent."""
        progressions = [tuple(p) for p in progressions]
        new = list(dict.fromkeys(p for p in progressions
                                 if p not in self.priced and p not in self.refused))
        for start in range(0, len(new), BATCH):
            if self.out_of_time():
                raise _OutOfTime
            batch = new[start:start + BATCH]
            self._price_now(batch)
            ranked = sorted({*self.best, *(self.priced[p] for p in batch if p in self.priced)},
                            key=rank)
            best = []
            for odds in ranked:
                if len(best) == self.top:
                    break
                shortest = self._shortest_alike(odds)
                if shortest is not odds:
                    self.folded.add(odds.progression)
                if shortest not in best:
                    best.append(shortest)
            self.best = sorted(best, key=rank)
            if self.on_progress is not None:
                self.on_progress(len(self.priced), self.best[0] if self.best else None)
        return [self.priced[p] for p in progressions if p in self.priced]

    def _price_now(self, progressions) -> None:
        figures = quindle_odds.live_plans(*self.settings, progressions, self.table_limit)
        for progression, row in zip(progressions, figures):
            if row is None:   # above the engine's caps: not worked out, never ranked
                self.refused.add(progression)
            else:
                self.priced[progression] = self._odds(progression, row)

    def _shortest_alike(self, odds) -> ProgressionOdds:
        """The shortest prefix of the progression that plays alike: the same chance,
        rounds, loss and states, to the last bit, as when the steps after it are never
        played (10,5,18,27,1,X for every X, on 100 / 20 / 60). Only the few that reach
        the best are checked, so their prefixes are priced here."""
        steps = odds.progression
        missing = [steps[:k] for k in range(1, len(steps))
                   if steps[:k] not in self.priced and steps[:k] not in self.refused]
        if missing:
            self._price_now(missing)
        alike = (odds.goal_chance, odds.expected_rounds, odds.expected_loss, odds.states)
        for k in range(1, len(steps)):
            shorter = self.priced.get(steps[:k])
            if shorter is not None and (shorter.goal_chance, shorter.expected_rounds,
                                        shorter.expected_loss, shorter.states) == alike:
                return shorter
        return odds

    def _odds(self, progression, row) -> ProgressionOdds:
        goal_chance, rounds, staked, final, states = row
        loss = self.initial - final
        return ProgressionOdds(progression=progression, goal_chance=goal_chance,
                               expected_rounds=rounds, expected_loss=loss,
                               loss_per_unit_staked=loss / staked if staked > 0 else None,
                               states=states)


class _OutOfTime(Exception):
    pass


def search_progressions(base_unit, initial_balance, goal, max_loss, table_limit, *,
                        max_steps=8, max_stake=None, top=10, seed=None, on_progress=None,
                        time_budget=None, whole_space_limit=WHOLE_SPACE_LIMIT) -> SearchResult:
    """The best progressions of 1 to max_steps steps of 1 to max_stake base units (default:
    default_max_stake), each priced exactly as the live plan. A space of at most
    whole_space_limit progressions is priced whole; a larger one is searched: every
    progression of one and two steps, then a beam search and hill climbs (random starts
    drawn with `seed`). time_budget (seconds) ends the search early; Ctrl+C ends it with
    interrupted=True. Either way `best` holds the best priced so far."""
    if max_stake is None:
        max_stake = default_max_stake(base_unit, initial_balance, goal, max_loss, table_limit)
    if max_steps < 1 or max_stake < 1 or top < 1:
        raise ValueError(f"max_steps, max_stake and top must each be at least 1, got "
                         f"{max_steps}, {max_stake} and {top}")
    size = space_size(max_steps, max_stake)
    deadline = None if time_budget is None else time.monotonic() + time_budget
    pricer = _Pricer(base_unit, initial_balance, goal, max_loss, table_limit, top,
                     on_progress, deadline)
    stakes = range(1, max_stake + 1)
    whole = size <= whole_space_limit
    interrupted = ended_early = False
    try:
        if whole:
            for steps in range(1, max_steps + 1):
                pricer.price(itertools.product(stakes, repeat=steps))
        else:
            _search(pricer, stakes, max_steps, random.Random(seed))
    except KeyboardInterrupt:
        interrupted = True
    except _OutOfTime:
        ended_early = True
    complete = whole and not (interrupted or ended_early or pricer.refused)
    method = _method(whole, complete, size, max_steps, max_stake, len(pricer.priced),
                     interrupted, ended_early)
    if pricer.refused:
        method += (f"; {len(pricer.refused):,} above the engine's caps, not worked out")
    return SearchResult(best=tuple(pricer.best), covered_whole=complete, space_size=size,
                        candidates_priced=len(pricer.priced), method=method,
                        interrupted=interrupted, not_worked_out=len(pricer.refused),
                        folded=len(pricer.folded))


def _search(pricer, stakes, max_steps, rng):
    short = min(2, max_steps)
    for steps in range(1, short + 1):
        pricer.price(itertools.product(stakes, repeat=steps))
    by_length = {steps: sorted((o for p, o in pricer.priced.items() if len(p) == steps),
                               key=rank) for steps in range(1, short + 1)}
    for steps in range(short + 1, max_steps + 1):
        beam = [o.progression for o in by_length[steps - 1][:BEAM_WIDTH]]
        by_length[steps] = sorted(pricer.price([p + (s,) for p in beam for s in stakes]),
                                  key=rank)
    starts = [o.progression for steps in sorted(by_length)
              for o in by_length[steps][:CLIMB_STARTS]]
    starts += [tuple(rng.choice(stakes) for _ in range(rng.randint(1, max_steps)))
               for _ in range(RANDOM_STARTS)]
    for start in starts:
        _climb(pricer, start, stakes)


def _climb(pricer, progression, stakes):
    """Changes one step at a time to the best value it can take, while that helps."""
    priced = pricer.price([progression])
    if not priced:
        return
    current = priced[0]
    while True:
        neighbours = [current.progression[:i] + (s,) + current.progression[i + 1:]
                      for i in range(len(current.progression)) for s in stakes
                      if s != current.progression[i]]
        best = min(pricer.price(neighbours), key=rank, default=current)
        if rank(best) >= rank(current):
            return
        current = best


def _method(whole, complete, size, max_steps, max_stake, priced, interrupted, ended_early):
    space = (f"progressions of 1 to {max_steps} steps of 1 to {max_stake} base units "
             f"({size:,} in all)")
    if whole:
        said = f"every one of the {space}" if complete else f"{priced:,} of the {space}"
    else:
        said = (f"a search of the {space}: every progression of 1 and 2 steps, then the "
                f"best {BEAM_WIDTH} of each length extended by one step, then hill climbs "
                f"(one step changed at a time) from the best {CLIMB_STARTS} of each length "
                f"and {RANDOM_STARTS} random starts; {priced:,} progressions priced")
    if interrupted:
        said += "; stopped by Ctrl+C"
    elif ended_early:
        said += "; stopped at the time budget"
    return said
