"""Exact odds of the strategy's two plans on a single-zero wheel (each number 1/37).

The live plan is what `Quindle_Strategy` plays: the player's progression on one dozen or
column. The fixed plan is what `Quindle_Simulator` (and so `Quindle_Percentage` and
`Quindle_Optimal_Base_Unit`) plays: two base units on 13-36, tripled after a loss. The
engine, the extension module `quindle_odds`, enumerates each plan's states with the
strategy's own money rules; it solves the fixed plan itself (its states have no cycles),
and hands the live plan's chain over as sparse arrays, which are solved here with SuperLU.

Every function returns plain dataclasses of numbers; nothing here prints. Chances are
exact up to floating-point rounding (about 1e-12).

The choice of target (a fixed dozen or column, a wait for a miss streak, FTW) changes no
chance: every round bets 12 of the 37 numbers, whose spin is independent of all earlier
spins. For a wait target the spins watched without a bet come on top of the rounds counted
here and are not modelled.
"""
from __future__ import annotations

import dataclasses
from typing import Sequence

import numpy as np
import scipy.sparse
import scipy.sparse.linalg

import quindle_odds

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

NATURAL_FILL_LIMIT = 8_000_000
"""Largest band (states x band width) factorised in the engine's own order of states."""

TARGET_CODES = {
    "First twelve": 1, "Second twelve": 2, "Third twelve": 3,
    "First column": 4, "Second column": 5, "Third column": 6,
    "Wait dozen/column": 7, "FTW Dozen": "FTW Dozen", "FTW Column": "FTW Column",
}
WAIT_CODE = 7
FTW_LABELS = ("FTW Dozen", "FTW Column")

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
    loss_per_unit_staked: float | None   # None when no stake is ever placed
    final_balances: tuple[float, ...]    # the distinct final balances, ascending
    final_chances: tuple[float, ...]     # the chance of each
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
    eligible: bool          # as Quindle_Optimal_Base_Unit decides which chips it estimates
    live: LivePlanOdds
    fixed: FixedPlanOdds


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


def is_eligible(chip, initial_balance, goal, max_loss) -> bool:
    """Whether Quindle_Optimal_Base_Unit estimates this chip: <= goal, <= initial_balance,
    <= max_loss, tested in that order, and above 0."""
    return chip <= goal and chip <= initial_balance and chip <= max_loss and chip > 0


def notes(odds: LivePlanOdds | FixedPlanOdds) -> list[str]:
    """What a reader of the figures should know, as sentences."""
    said = ["Exact chances on a single-zero wheel where each number comes up 1/37, "
            "independent of every earlier spin."]
    if isinstance(odds, LivePlanOdds):
        said.append("The target (a fixed dozen or column, waiting for a miss streak, or FTW) "
                    "changes no chance: every round bets 12 of 37 numbers on a fresh spin.")
        if not odds.watched_spins_modelled:
            said.append("The expected rounds count rounds with a bet; the spins the table "
                        "scan watches before a bet come on top and are not modelled.")
        said.append("The table is assumed to take every bet and show every spin.")
    else:
        said.append("This is the fixed plan of Quindle_Simulator: two base units on 13-36, "
                    "tripled after a loss, a win credited round(3 x stake / 2) in whole units.")
    return said


# ---- the live plan -----------------------------------------------------------------------

def live_plan(base_unit, initial_balance, goal, max_loss, progression: Sequence[Number], *,
              table_limit=None, target="First twelve", wait=0) -> LivePlanOdds:
    """The exact odds of Quindle_Strategy's plan for these settings (table_limit: the
    largest stake on a dozen or column, None for none). ValueError for settings the live
    run refuses (unknown target, a wait below 1 for "Wait dozen/column", an empty
    progression, a step or base unit not above 0) and above STATE_CAP states."""
    wait = _checked_target(target, wait)
    progression = tuple(progression)
    chain = quindle_odds.live_chain(base_unit, initial_balance, goal, max_loss, progression,
                                    table_limit)
    (solved,) = _solve_chains([chain])
    return _live_odds(solved, base_unit, initial_balance, goal, max_loss, progression,
                      table_limit, target, wait)


def sweep(base_unit, initial_balance, goals: Sequence[Number], max_losses: Sequence[Number],
          progression: Sequence[Number], *, table_limit=None, target="First twelve",
          wait=0) -> Sweep:
    """The live plan for every goal and loss limit, solved in as few factorisations as
    the state cap allows (the chains go in one block-diagonal matrix)."""
    wait = _checked_target(target, wait)
    progression = tuple(progression)
    goals, max_losses = tuple(goals), tuple(max_losses)
    settings = [(g, m) for g in goals for m in max_losses]
    chains = (quindle_odds.live_chain(base_unit, initial_balance, g, m, progression,
                                      table_limit) for g, m in settings)
    plans = [_live_odds(s, base_unit, initial_balance, g, m, progression, table_limit,
                        target, wait) for s, (g, m) in zip(_solved_in_groups(chains), settings)]
    width = len(max_losses)
    return Sweep(goals, max_losses,
                 tuple(tuple(plans[i * width:(i + 1) * width]) for i in range(len(goals))))


def _checked_target(target, wait) -> int:
    """The wait the run would use; ValueError where the live run refuses the pair."""
    if target in TARGET_CODES:
        code = TARGET_CODES[target]
    elif isinstance(target, int) and not isinstance(target, bool) and 1 <= target <= WAIT_CODE:
        code = target
    else:
        raise ValueError(f"unknown target {target!r}; one of {', '.join(TARGET_CODES)}, "
                         f"or a code 1 to 7")
    if code in FTW_LABELS:
        return 0          # the run ignores a wait for the FTW rules
    if code == WAIT_CODE and not wait >= 1:
        raise ValueError(f"waiting for a dozen or column needs a wait of at least 1, "
                         f"got {wait!r}")
    return wait


@dataclasses.dataclass
class _Solved:
    chain: dict
    visits: np.ndarray      # expected visits of each transient state
    absorbed: np.ndarray    # chance of ending in each absorbing state


def _arrays(chain, name, dtype):
    return np.frombuffer(chain[name], dtype=dtype)


def _chain_shape(chain):
    """What makes two chains the same linear system: the engine numbers states in a
    canonical order, so a plan shifted along the balance gives identical arrays."""
    return (chain["transient_count"], chain["absorbing_count"], chain["q_rows"],
            chain["q_cols"], chain["q_chances"], chain["r_rows"], chain["r_cols"],
            chain["r_chances"], chain["stakes"], chain["absorbing_outcomes"])


def _solve_chains(chains) -> list[_Solved]:
    """Expected visits and absorption of each chain. Chains of the same shape are one
    block; the distinct blocks go into one block-diagonal (I - Q)^T, factorised once by
    SuperLU, with one right-hand side column per repeat of a shape (the blocks do not
    meet, so one column serves every block at once)."""
    shapes = {}
    for index, chain in enumerate(chains):
        shapes.setdefault(_chain_shape(chain), []).append(index)
    blocks = list(shapes.values())
    sizes = [chains[members[0]]["transient_count"] for members in blocks]
    offsets = np.concatenate(([0], np.cumsum(sizes))).astype(np.int64)
    total = int(offsets[-1])
    columns = max(len(members) for members in blocks)
    visits = np.zeros((total, columns))
    if total:
        rows, cols, data = [np.arange(total)], [np.arange(total)], [np.ones(total)]
        starts = np.zeros((total, columns))
        for members, offset in zip(blocks, offsets):
            shape = chains[members[0]]
            rows.append(_arrays(shape, "q_cols", np.int32) + offset)  # transposed
            cols.append(_arrays(shape, "q_rows", np.int32) + offset)
            data.append(-_arrays(shape, "q_chances", np.float64))
            for column, index in enumerate(members):
                if chains[index]["start"] >= 0:
                    starts[offset + chains[index]["start"], column] = 1.0
        rows, cols = np.concatenate(rows), np.concatenate(cols)
        matrix = scipy.sparse.csc_matrix((np.concatenate(data), (rows, cols)),
                                         shape=(total, total))
        lu = scipy.sparse.linalg.splu(matrix, permc_spec=_ordering(total, rows, cols))
        visits = lu.solve(starts).reshape(total, columns)
    solved = [None] * len(chains)
    for members, offset, size in zip(blocks, offsets, sizes):
        for column, index in enumerate(members):
            solved[index] = _absorption(chains[index], visits[offset:offset + size, column])
    return solved


def _ordering(size, rows, cols):
    """The engine numbers states by balance, so a round moves only a bounded distance
    along the diagonal: kept in that order, the factors stay within the band and SuperLU
    is fastest. Where the band could hold too much, COLAMD picks an order of its own."""
    band = int(np.max(np.abs(rows - cols))) if len(rows) else 0
    return "NATURAL" if size * (2 * band + 1) <= NATURAL_FILL_LIMIT else "COLAMD"


def _absorption(chain, visits) -> _Solved:
    if chain["start"] < 0:  # the run stops before its first round
        absorbed = np.zeros(chain["absorbing_count"])
        absorbed[-1 - chain["start"]] = 1.0
        return _Solved(chain, np.zeros(chain["transient_count"]), absorbed)
    weights = visits[_arrays(chain, "r_rows", np.int32)] * _arrays(chain, "r_chances",
                                                                    np.float64)
    absorbed = np.bincount(_arrays(chain, "r_cols", np.int32), weights=weights,
                           minlength=chain["absorbing_count"])
    return _Solved(chain, visits, absorbed)


def _solved_in_groups(chains):
    """Each chain solved, in order; chains go into one factorisation together while their
    states add up to at most STATE_CAP, so memory stays bounded however many there are."""
    group, states = [], 0
    for chain in chains:
        if group and states + chain["states"] > STATE_CAP:
            yield from _solve_chains(group)
            group, states = [], 0
        group.append(chain)
        states += chain["states"]
    if group:
        yield from _solve_chains(group)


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


def _live_odds(solved, base_unit, initial_balance, goal, max_loss, progression, table_limit,
               target, wait) -> LivePlanOdds:
    chain = solved.chain
    balances = _arrays(chain, "absorbing_balances", np.float64)
    outcomes = _arrays(chain, "absorbing_outcomes", np.uint8)
    by_word = np.bincount(outcomes, weights=solved.absorbed, minlength=len(OUTCOME_WORDS))
    staked = float(np.dot(solved.visits, _arrays(chain, "stakes", np.float64)))
    expected_final, expected_loss, per_unit = _loss_figures(initial_balance, balances,
                                                            solved.absorbed, staked)
    chances = dict(zip(OUTCOME_WORDS, by_word.tolist()))
    final_balances, final_chances = _final_balances(balances, solved.absorbed)
    return LivePlanOdds(
        base_unit=base_unit, initial_balance=initial_balance, goal=goal, max_loss=max_loss,
        progression=progression, table_limit=table_limit, target=target, wait=wait,
        chances=chances, goal_chance=chances["Won"],
        expected_rounds=float(solved.visits.sum()), expected_staked=staked,
        expected_final_balance=expected_final, expected_loss=expected_loss,
        loss_per_unit_staked=per_unit,
        final_balances=final_balances, final_chances=final_chances,
        states=chain["states"],
        watched_spins_modelled=wait == 0)


# ---- the fixed plan ------------------------------------------------------------------------

def fixed_plan(base_unit, initial_balance, goal, max_loss) -> FixedPlanOdds:
    """The exact odds of Quindle_Simulator's plan; ValueError where the simulator refuses
    the base unit, and above STATE_CAP states."""
    solved = quindle_odds.fixed_plan(base_unit, initial_balance, goal, max_loss)
    balances = np.frombuffer(solved["final_balances"], dtype=np.float64)
    chances = np.frombuffer(solved["final_chances"], dtype=np.float64)
    expected_final, expected_loss, per_unit = _loss_figures(
        initial_balance, balances, chances, solved["expected_staked"])
    yes = solved["goal_chance"]
    no = float(chances.sum()) - yes
    final_balances, final_chances = _final_balances(balances, chances)
    return FixedPlanOdds(
        base_unit=base_unit, initial_balance=initial_balance, goal=goal, max_loss=max_loss,
        chances={"yes": yes, "no": no}, goal_chance=yes,
        expected_spins=solved["expected_spins"], expected_staked=solved["expected_staked"],
        expected_final_balance=expected_final, expected_loss=expected_loss,
        loss_per_unit_staked=per_unit, final_balances=final_balances,
        final_chances=final_chances, states=solved["states"])


# ---- per chip ------------------------------------------------------------------------------

def chip_table(chips: Sequence[Number], initial_balance, goal, max_loss,
               progression: Sequence[Number], *, table_limit=None, target="First twelve",
               wait=0) -> ChipTable:
    """Both plans with each chip as the base unit, and the best chip of each."""
    wait = _checked_target(target, wait)
    progression = tuple(progression)
    chips = tuple(chips)
    chains = (quindle_odds.live_chain(chip, initial_balance, goal, max_loss, progression,
                                      table_limit) for chip in chips)
    solved = _solved_in_groups(chains)
    rows = tuple(
        ChipOdds(chip=chip, eligible=is_eligible(chip, initial_balance, goal, max_loss),
                 live=_live_odds(s, chip, initial_balance, goal, max_loss, progression,
                                 table_limit, target, wait),
                 fixed=fixed_plan(chip, initial_balance, goal, max_loss))
        for chip, s in zip(chips, solved))
    return ChipTable(rows, _best(rows, lambda row: row.live.goal_chance),
                     _best(rows, lambda row: row.fixed.goal_chance))


def _best(rows, chance):
    best = None
    for row in rows:
        if row.eligible and (best is None or chance(row) > chance(best) + TIE_TOLERANCE):
            best = row
    return None if best is None else best.chip
