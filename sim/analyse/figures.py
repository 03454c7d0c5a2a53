"""The exact figures `analyse` shows, all worked out (sim.exact.plans) before anything runs.

The player's plan (the first progression, goal and loss limit), each progression on
the same settings, the goal x loss-limit sweep of each progression, and both plans
(the player's and the host's fixed one) with every chip of the table as the base unit.
A plan of the player's with more states than the engine takes is refused as a setting;
a chip's plan, or the fixed plan, with too many is shown as not worked out.
"""
from __future__ import annotations

import dataclasses

from sim.analyse.settings import AnalysisSettings
from sim.console.guard import SettingError
from sim.exact import plans as odds
from sim.output.text import listed


@dataclasses.dataclass(frozen=True)
class Exact:
    plan: odds.LivePlanOdds               # the player's plan
    fixed: odds.FixedPlanOdds | None      # the host's fixed plan at the player's base unit
    chips: tuple[odds.ChipOdds, ...]
    best_chip: object                     # of the player's plan; None: no chip eligible
    best_fixed_chip: object
    progressions: tuple[odds.LivePlanOdds, ...]   # the first is `plan`
    sweeps: tuple[odds.Sweep, ...]                # one per progression, when sweeping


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
    table = odds.chip_table(s.chips, s.balance, s.goal, s.max_loss, s.plan.progression,
                            table_limit=s.table_limit, target=s.plan.target, wait=s.plan.wait)
    return Exact(
        plan=plans[0], fixed=_or_none(lambda: odds.fixed_plan(s.base_unit, s.balance, s.goal,
                                                             s.max_loss)),
        chips=table.rows, best_chip=table.best_chip, best_fixed_chip=table.best_fixed_chip,
        progressions=tuple(plans), sweeps=sweeps)
