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

import numpy as np

import quindle_odds
from sim.odds import WHEEL_EDGE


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
    (table_limit None or inf: no limit). ValueError, naming the argument, for a goal or loss
    limit below 0, a chip that is no whole number of cents, and above the engine's cap."""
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
