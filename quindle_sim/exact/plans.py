"""Exact odds of the strategy's two plans on a single-zero wheel (each number 1/37).

The live plan is what `Quindle_Strategy` plays: the player's progression on one dozen or
column. The fixed plan is what `Quindle_Simulator` (and so `Quindle_Percentage` and
`Quindle_Optimal_Base_Unit`) plays: two base units on 13-36, tripled after a loss. The
engine, the extension module `quindle_odds`, enumerates each plan's states with the
strategy's own money rules and solves them: the fixed plan's states have no cycles, the
live plan's cycles all pass through its first step, whose states alone are solved as one
banded system (with a step of iterative refinement), and Ctrl+C stops a long solve.

Every function returns plain dataclasses of numbers; nothing here prints. Chances are
exact up to floating-point rounding (the chances of a plan sum to 1 within 1e-13 up to
the state cap).

The choice of target (a fixed dozen or column, a wait for a miss streak, FTW) changes no
chance: every round bets 12 of the 37 numbers, whose spin is independent of all earlier
spins. For a wait target the spins watched without a bet come on top of the rounds counted
here and are not modelled.
"""

from __future__ import annotations

import dataclasses
from typing import Sequence

import numpy as np

import quindle_odds
from quindle_sim.settings.targets import FIXED_TARGETS, FTW_TARGETS, TARGET_CODES, WAIT_CODE

WHEEL_EDGE = 1 / 37
"""What the house keeps of each unit staked on a dozen or column, on average."""

OUTCOME_WORDS = quindle_odds.OUTCOME_WORDS
"""The live run's outcome words: "Won", "Lost", "Table Limit", "Tied"."""

FIXED_OUTCOME_WORDS = ("yes", "no")
"""Quindle_Simulator's answers."""

STATE_CAP = quindle_odds.STATE_CAP
"""No plan is enumerated beyond this many states; above it a ValueError says so."""

TIE_TOLERANCE = 1e-9
"""Chances closer than this count as equal when picking the best chip (the solver's
rounding is far below it, a difference a player could act on far above)."""

Number = int | float


@dataclasses.dataclass(frozen=True)
class LivePlanOdds:
    """The live plan of one setting. `chances` maps each outcome word to its chance;
    `expected_rounds` counts rounds with a bet only: with a wait (any target but FTW) the
    spins the scan watches come on top and are not modelled, and `watched_spins_modelled`
    is False."""

    base_unit: Number
    initial_balance: Number
    goal: Number
    max_loss: Number
    progression: tuple[Number, ...]
    table_limit: Number | None
    target: str | int
    wait: int
    chances: dict[str, float]
    goal_chance: float
    expected_rounds: float
    expected_staked: float
    expected_final_balance: float
    expected_loss: float
    loss_per_unit_staked: float | None  # None when no stake is ever placed
    final_balances: tuple[float, ...]  # the distinct final balances, ascending
    final_chances: tuple[float, ...]  # the chance of each
    states: int
    watched_spins_modelled: bool


@dataclasses.dataclass(frozen=True)
class FixedPlanOdds:
    """The fixed plan of one setting; `chances` maps "yes" and "no" to their chances."""

    base_unit: Number
    initial_balance: Number
    goal: Number
    max_loss: Number
    chances: dict[str, float]
    goal_chance: float
    expected_spins: float
    expected_staked: float
    expected_final_balance: float
    expected_loss: float
    loss_per_unit_staked: float | None
    final_balances: tuple[float, ...]
    final_chances: tuple[float, ...]
    states: int


@dataclasses.dataclass(frozen=True)
class ChipOdds:
    chip: Number
    eligible: bool  # as Quindle_Optimal_Base_Unit decides which chips it estimates
    why_not: str | None  # the first of its tests an ineligible chip fails
    live: LivePlanOdds | None  # None: above the engine's caps, not worked out
    fixed: FixedPlanOdds | None
    cut_short: bool = False  # the work stopped before this row (neither plan is there)


@dataclasses.dataclass(frozen=True)
class ChipTable:
    """Both plans for every chip, in the table's order. `best_chip` has the highest live
    chance of reaching the goal among the eligible chips, `best_fixed_chip` the highest
    fixed-plan chance (what Quindle_Optimal_Base_Unit estimates); ties go to the first
    chip; None when no chip is eligible."""

    rows: tuple[ChipOdds, ...]
    best_chip: Number | None
    best_fixed_chip: Number | None


@dataclasses.dataclass(frozen=True)
class Sweep:
    """The live plan for every goal x loss limit: plans[i][j] is goals[i], max_losses[j]."""

    goals: tuple[Number, ...]
    max_losses: tuple[Number, ...]
    plans: tuple[tuple[LivePlanOdds, ...], ...]

    def goal_chances(self) -> list[list[float]]:
        return [[plan.goal_chance for plan in row] for row in self.plans]


def why_not_eligible(chip, initial_balance, goal, max_loss) -> str | None:
    """None when Quindle_Optimal_Base_Unit estimates this chip, else the first of its
    tests, in its order, that the chip fails: <= goal, <= initial balance, <= max loss,
    above 0."""
    for limit, name in ((goal, "goal"), (initial_balance, "balance"), (max_loss, "loss limit")):
        if not chip <= limit:
            return f"above the {name}"
    return None if chip > 0 else "not above 0"


def is_eligible(chip, initial_balance, goal, max_loss) -> bool:
    return why_not_eligible(chip, initial_balance, goal, max_loss) is None


def notes(odds: LivePlanOdds | FixedPlanOdds) -> list[str]:
    """What a reader of the figures should know, as sentences."""
    said = [
        "Exact chances on a single-zero wheel where each number comes up 1/37, "
        "independent of every earlier spin."
    ]
    if isinstance(odds, LivePlanOdds):
        said.append(
            "The target (a fixed dozen or column, waiting for a miss streak, or FTW) "
            "changes no chance: every round bets 12 of 37 numbers on a fresh spin."
        )
        if not odds.watched_spins_modelled:
            said.append(
                "The expected rounds count rounds with a bet; the spins the table "
                "scan watches before a bet come on top and are not modelled."
            )
        said.append("The table is assumed to take every bet and show every spin.")
    else:
        said.append(
            "This is the fixed plan of Quindle_Simulator: two base units on 13-36, "
            "tripled after a loss, a win credited round(3 x stake / 2) in whole units."
        )
    return said


# ---- the live plan -----------------------------------------------------------------------


def live_plan(
    base_unit,
    initial_balance,
    goal,
    max_loss,
    progression: Sequence[Number],
    *,
    table_limit=None,
    target=FIXED_TARGETS[0],
    wait=0,
) -> LivePlanOdds:
    """The exact odds of Quindle_Strategy's plan for these settings (table_limit: the
    largest stake on a dozen or column, None for none). ValueError for settings the live
    run refuses (unknown target, a wait below 1 for the wait target, an empty
    progression, a step or base unit not above 0), for a balance not above 0 or a goal or
    loss limit below 0, and above STATE_CAP states."""
    wait = _checked_target(target, wait)
    progression = _sequence(progression)
    chain = quindle_odds.live_chain(
        base_unit, initial_balance, goal, max_loss, progression, table_limit
    )
    return _live_odds(
        _solved(chain),
        base_unit,
        initial_balance,
        goal,
        max_loss,
        progression,
        table_limit,
        target,
        wait,
    )


def live_states(
    base_unit,
    initial_balance,
    goal,
    max_loss,
    progression: Sequence[Number],
    *,
    table_limit=None,
    target=FIXED_TARGETS[0],
    wait=0,
) -> int:
    """The states of live_plan() for these settings, with its every refusal but without its
    solve (a few milliseconds where the solve may take seconds): a setting this takes,
    live_plan() solves."""
    _checked_target(target, wait)
    return quindle_odds.live_states(
        base_unit, initial_balance, goal, max_loss, _sequence(progression), table_limit
    )


def sweep(
    base_unit,
    initial_balance,
    goals: Sequence[Number],
    max_losses: Sequence[Number],
    progression: Sequence[Number],
    *,
    table_limit=None,
    target=FIXED_TARGETS[0],
    wait=0,
) -> Sweep:
    """The live plan for every goal and loss limit."""
    wait = _checked_target(target, wait)
    progression = _sequence(progression)
    goals, max_losses = tuple(goals), tuple(max_losses)
    settings = [(g, m) for g in goals for m in max_losses]
    chains = (
        quindle_odds.live_chain(base_unit, initial_balance, g, m, progression, table_limit)
        for g, m in settings
    )
    plans = [
        _live_odds(s, base_unit, initial_balance, g, m, progression, table_limit, target, wait)
        for s, (g, m) in zip(map(_solved, chains), settings)
    ]
    width = len(max_losses)
    return Sweep(
        goals,
        max_losses,
        tuple(tuple(plans[i * width : (i + 1) * width]) for i in range(len(goals))),
    )


def _sequence(progression) -> tuple:
    """The progression as the live run takes it: indexed, so a sequence (a set or a dict
    would give other steps, or none) of numbers (text and bytes hold characters and bytes)."""
    if not isinstance(progression, Sequence) or isinstance(
        progression, (str, bytes, bytearray, memoryview)
    ):
        raise TypeError(
            f"the progression must be a sequence of steps (a list or tuple), "
            f"not {type(progression).__name__}"
        )
    return tuple(progression)


def _checked_target(target, wait) -> int:
    """The wait the run would use; ValueError where the live run refuses the pair."""
    if target in TARGET_CODES:
        code = TARGET_CODES[target]
    elif isinstance(target, int) and not isinstance(target, bool) and 1 <= target <= WAIT_CODE:
        code = target
    else:
        raise ValueError(
            f"unknown target {target!r}; one of {', '.join(TARGET_CODES)}, or a code 1 to 7"
        )
    if code in FTW_TARGETS:
        return 0  # the run ignores a wait for the FTW rules
    if code == WAIT_CODE and not wait >= 1:
        raise ValueError(f"waiting for a dozen or column needs a wait of at least 1, got {wait!r}")
    return wait


@dataclasses.dataclass
class _Solved:
    chain: dict
    visits: np.ndarray  # expected visits of each transient state
    absorbed: np.ndarray  # chance of ending in each absorbing state


def _arrays(chain, name, dtype):
    return np.frombuffer(chain[name], dtype=dtype)


def _solved(chain) -> _Solved:
    """The engine solves the chain as it builds it (see odds/live_solve.cpp)."""
    return _Solved(
        chain, _arrays(chain, "visits", np.float64), _arrays(chain, "absorbed", np.float64)
    )


def _final_balances(balances, chances):
    """(distinct balances, their chances), from balances in ascending order."""
    if len(balances) == 0:
        return (), ()
    firsts = np.flatnonzero(np.concatenate(([True], balances[1:] != balances[:-1])))
    return tuple(balances[firsts].tolist()), tuple(np.add.reduceat(chances, firsts).tolist())


def _loss_figures(initial_balance, final_balances, chances, staked):
    expected_final = float(np.dot(final_balances, chances))
    expected_loss = round(initial_balance, 2) - expected_final
    per_unit = expected_loss / staked if staked > 0 else None
    return expected_final, expected_loss, per_unit


def _live_odds(
    solved, base_unit, initial_balance, goal, max_loss, progression, table_limit, target, wait
) -> LivePlanOdds:
    chain = solved.chain
    balances = _arrays(chain, "absorbing_balances", np.float64)
    outcomes = _arrays(chain, "absorbing_outcomes", np.uint8)
    by_word = np.bincount(outcomes, weights=solved.absorbed, minlength=len(OUTCOME_WORDS))
    staked = float(np.dot(solved.visits, _arrays(chain, "stakes", np.float64)))
    expected_final, expected_loss, per_unit = _loss_figures(
        initial_balance, balances, solved.absorbed, staked
    )
    chances = dict(zip(OUTCOME_WORDS, by_word.tolist()))
    final_balances, final_chances = _final_balances(balances, solved.absorbed)
    return LivePlanOdds(
        base_unit=base_unit,
        initial_balance=initial_balance,
        goal=goal,
        max_loss=max_loss,
        progression=progression,
        table_limit=table_limit,
        target=target,
        wait=wait,
        chances=chances,
        goal_chance=chances["Won"],
        expected_rounds=float(solved.visits.sum()),
        expected_staked=staked,
        expected_final_balance=expected_final,
        expected_loss=expected_loss,
        loss_per_unit_staked=per_unit,
        final_balances=final_balances,
        final_chances=final_chances,
        states=chain["states"],
        watched_spins_modelled=wait == 0,
    )


# ---- the fixed plan ------------------------------------------------------------------------


def fixed_plan(base_unit, initial_balance, goal, max_loss) -> FixedPlanOdds:
    """The exact odds of Quindle_Simulator's plan; ValueError where the simulator refuses
    the base unit, for a balance not above 0 or a goal or loss limit below 0, and above
    STATE_CAP states."""
    solved = quindle_odds.fixed_plan(base_unit, initial_balance, goal, max_loss)
    balances = np.frombuffer(solved["final_balances"], dtype=np.float64)
    chances = np.frombuffer(solved["final_chances"], dtype=np.float64)
    expected_final, expected_loss, per_unit = _loss_figures(
        initial_balance, balances, chances, solved["expected_staked"]
    )
    yes = solved["goal_chance"]
    no = float(chances.sum()) - yes
    final_balances, final_chances = _final_balances(balances, chances)
    return FixedPlanOdds(
        base_unit=base_unit,
        initial_balance=initial_balance,
        goal=goal,
        max_loss=max_loss,
        chances={"yes": yes, "no": no},
        goal_chance=yes,
        expected_spins=solved["expected_spins"],
        expected_staked=solved["expected_staked"],
        expected_final_balance=expected_final,
        expected_loss=expected_loss,
        loss_per_unit_staked=per_unit,
        final_balances=final_balances,
        final_chances=final_chances,
        states=solved["states"],
    )


# ---- per chip ------------------------------------------------------------------------------


def chip_table(
    chips: Sequence[Number],
    initial_balance,
    goal,
    max_loss,
    progression: Sequence[Number],
    *,
    table_limit=None,
    target=FIXED_TARGETS[0],
    wait=0,
) -> ChipTable:
    """Both plans with each chip as the base unit, and the best chip of each. A chip whose
    plan the engine refuses (above its caps) has None for that plan: not worked out."""
    wait = _checked_target(target, wait)
    progression = _sequence(progression)
    rows = tuple(
        chip_odds(
            chip,
            initial_balance,
            goal,
            max_loss,
            progression,
            table_limit=table_limit,
            target=target,
            wait=wait,
        )
        for chip in tuple(chips)
    )
    return ChipTable(rows, *best_chips(rows))


def chip_odds(
    chip,
    initial_balance,
    goal,
    max_loss,
    progression: Sequence[Number],
    *,
    table_limit=None,
    target=FIXED_TARGETS[0],
    wait=0,
) -> ChipOdds:
    """One row of chip_table()."""
    why_not = why_not_eligible(chip, initial_balance, goal, max_loss)
    return ChipOdds(
        chip=chip,
        eligible=why_not is None,
        why_not=why_not,
        live=_or_none(
            lambda: live_plan(
                chip,
                initial_balance,
                goal,
                max_loss,
                progression,
                table_limit=table_limit,
                target=target,
                wait=wait,
            )
        ),
        fixed=_or_none(lambda: fixed_plan(chip, initial_balance, goal, max_loss)),
    )


def cut_short(chip, initial_balance, goal, max_loss) -> ChipOdds:
    """The row of a chip the work stopped before (Ctrl+C): neither plan worked out."""
    why_not = why_not_eligible(chip, initial_balance, goal, max_loss)
    return ChipOdds(
        chip=chip, eligible=why_not is None, why_not=why_not, live=None, fixed=None, cut_short=True
    )


def best_chips(rows) -> tuple:
    """(best chip of the live plan, of the fixed plan) among `rows`, as chip_table() says."""
    return (
        _best(rows, lambda row: row.live and row.live.goal_chance),
        _best(rows, lambda row: row.fixed and row.fixed.goal_chance),
    )


def _or_none(work_out):
    try:
        return work_out()
    except ValueError:  # above one of the engine's caps
        return None


def _best(rows, chance):
    """The eligible row worked out with the highest chance; ties (within TIE_TOLERANCE) go
    to the first."""
    best = None
    for row in rows:
        value = chance(row)
        if (
            row.eligible
            and value is not None
            and (best is None or value > chance(best) + TIE_TOLERANCE)
        ):
            best = row
    return None if best is None else best.chip
