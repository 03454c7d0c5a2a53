"""The exact figures `analyse` shows, all worked out (sim.odds) before anything runs.

The player's plan (the first progression, goal and loss limit), each progression on
the same settings, the goal x loss-limit sweep of each progression, and both plans
(the player's and the host's fixed one) with every chip of the table as the base unit.
A plan of the player's with more states than the engine takes is refused as a setting;
a chip's plan, or the fixed plan, with too many is shown as not worked out.
"""
from __future__ import annotations

import dataclasses

from sim import odds
from sim.analysis_settings import AnalysisSettings
from sim.guard import SettingError
from sim.journal import listed


@dataclasses.dataclass(frozen=True)
class ChipRow:
    chip: object
    eligible: bool                        # as Quindle_Optimal_Base_Unit decides
    why_not: str | None                   # the first test an ineligible chip fails
    live: odds.LivePlanOdds | None        # None: more states than the engine takes
    fixed: odds.FixedPlanOdds | None


@dataclasses.dataclass(frozen=True)
class Exact:
    plan: odds.LivePlanOdds               # the player's plan
    fixed: odds.FixedPlanOdds | None      # the host's fixed plan at the player's base unit
    chips: tuple[ChipRow, ...]
    best_chip: object                     # of the player's plan; None: no chip eligible
    best_fixed_chip: object
    progressions: tuple[odds.LivePlanOdds, ...]   # the first is `plan`
    sweeps: tuple[odds.Sweep, ...]                # one per progression, when sweeping


def why_not_eligible(chip, balance, goal, max_loss) -> str | None:
    """Quindle_Optimal_Base_Unit's tests, in its order (chips are above 0)."""
    for limit, name in ((goal, "goal"), (balance, "balance"), (max_loss, "loss limit")):
        if not chip <= limit:
            return f"above the {name}"
    return None


def live(settings, progression, *, base_unit=None, goal=None, max_loss=None):
    s = settings
    return odds.live_plan(s.base_unit if base_unit is None else base_unit, s.balance,
                          s.goal if goal is None else goal,
                          s.max_loss if max_loss is None else max_loss, progression,
                          table_limit=s.table_limit, target=s.plan.target, wait=s.plan.wait)


def _or_none(work_out):
    try:
        return work_out()
    except ValueError:  # above the engine's state cap
        return None


def _first_best(rows, chance):
    """odds.chip_table's rule over the rows worked out: the eligible row with the highest
    chance, ties (within odds.TIE_TOLERANCE) to the first."""
    best = None
    for row in rows:
        value = chance(row)
        if row.eligible and value is not None and (
                best is None or value > chance(best) + odds.TIE_TOLERANCE):
            best = row
    return None if best is None else best.chip


def work_out(analysis: AnalysisSettings) -> Exact:
    s = analysis.plan
    plans = []
    for progression in analysis.progressions:
        try:
            plans.append(live(s, progression))
        except ValueError as error:
            option = "--base-unit" if progression is analysis.progressions[0] else "--progression"
            raise SettingError(option, f"the exact odds of progression {listed(progression)} "
                                       f"at base unit {s.base_unit}, balance {s.balance}, goal "
                                       f"{s.goal} and loss limit {s.max_loss}: {error}") from None
    sweeps = ()
    if analysis.sweeping:
        goals, losses = sorted(analysis.goals), sorted(analysis.max_losses)
        try:
            sweeps = tuple(odds.sweep(s.base_unit, s.balance, goals, losses, progression,
                                      table_limit=s.table_limit, target=s.plan.target,
                                      wait=s.plan.wait) for progression in analysis.progressions)
        except ValueError as error:
            raise SettingError("--goal, --max-loss", f"the sweep up to goal {goals[-1]} and loss "
                                                     f"limit {losses[-1]}: {error}") from None
    rows = []
    for chip in s.chips:
        why_not = why_not_eligible(chip, s.balance, s.goal, s.max_loss)
        rows.append(ChipRow(
            chip=chip, eligible=why_not is None, why_not=why_not,
            live=_or_none(lambda: live(s, s.plan.progression, base_unit=chip)),
            fixed=_or_none(lambda: odds.fixed_plan(chip, s.balance, s.goal, s.max_loss))))
    return Exact(
        plan=plans[0], fixed=_or_none(lambda: odds.fixed_plan(s.base_unit, s.balance, s.goal,
                                                             s.max_loss)),
        chips=tuple(rows),
        best_chip=_first_best(rows, lambda row: row.live and row.live.goal_chance),
        best_fixed_chip=_first_best(rows, lambda row: row.fixed and row.fixed.goal_chance),
        progressions=tuple(plans), sweeps=sweeps)
