"""The exact figures `analyse` shows (sim.odds), worked out before any simulation runs.

The player's plan (the first progression, goal and loss limit), each progression on
the same settings, the goal x loss-limit sweep of each progression, and both plans
(the player's and the host's fixed one) with every chip of the table as the base unit.
A plan of the player's that the engine cannot solve is refused as a setting, before
anything is recorded (check_plans, without the solves); a chip's plan, or the fixed
plan, with too many states is shown as not worked out. A stop signal during the solves
keeps what was finished: the sections not wholly worked out are listed in `unfinished`,
and the chips not reached are rows cut short.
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
    cut_short: bool = False               # the analysis stopped before this row was done


@dataclasses.dataclass(frozen=True)
class Exact:
    plan: odds.LivePlanOdds | None        # the player's plan; None: cut short before it
    fixed: odds.FixedPlanOdds | None      # the host's fixed plan at the player's base unit
    chips: tuple[ChipRow, ...]
    best_chip: object                     # of the player's plan; None: no chip eligible
    best_fixed_chip: object
    progressions: tuple[odds.LivePlanOdds, ...]   # the first is `plan`
    sweeps: tuple[odds.Sweep, ...]                # one per progression, when sweeping
    unfinished: tuple[str, ...] = ()      # of "plan", "progressions", "chips", "sweeps"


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


def _plan_refused(analysis, progression, error) -> SettingError:
    s = analysis.plan
    option = "--base-unit" if progression is analysis.progressions[0] else "--progression"
    return SettingError(option, f"the exact odds of progression {listed(progression)} at base "
                                f"unit {s.base_unit}, balance {s.balance}, goal {s.goal} and "
                                f"loss limit {s.max_loss}: {error}")


def _sweep_refused(goals, losses, error) -> SettingError:
    return SettingError("--goal, --max-loss", f"the sweep up to goal {goals[-1]} and loss "
                                              f"limit {losses[-1]}: {error}")


def check_plans(analysis: AnalysisSettings) -> None:
    """Refuses, as work_out would, each plan of the player's that the engine cannot solve;
    the engine counts the states without solving them, so this is quick."""
    s = analysis.plan
    for progression in analysis.progressions:
        try:
            odds.live_states(s.base_unit, s.balance, s.goal, s.max_loss, progression,
                             table_limit=s.table_limit, target=s.plan.target, wait=s.plan.wait)
        except ValueError as error:
            raise _plan_refused(analysis, progression, error) from None
    if analysis.sweeping:
        goals, losses = sorted(analysis.goals), sorted(analysis.max_losses)
        try:
            for progression in analysis.progressions:
                for goal in goals:
                    for max_loss in losses:
                        odds.live_states(s.base_unit, s.balance, goal, max_loss, progression,
                                         table_limit=s.table_limit, target=s.plan.target,
                                         wait=s.plan.wait)
        except ValueError as error:
            raise _sweep_refused(goals, losses, error) from None


def exact_so_far(analysis: AnalysisSettings, plans=(), fixed=None, rows=(), sweeps=()) -> Exact:
    """The figures worked out so far: the chips not reached are rows cut short, and the
    sections not wholly worked out are `unfinished` (none once everything is there)."""
    s = analysis.plan
    rows = list(rows)
    for chip in s.chips[len(rows):]:
        why_not = why_not_eligible(chip, s.balance, s.goal, s.max_loss)
        rows.append(ChipRow(chip=chip, eligible=why_not is None, why_not=why_not, live=None,
                            fixed=None, cut_short=True))
    wanted = {"plan": 1, "progressions": len(analysis.progressions) if analysis.comparing else 0,
              "chips": len(s.chips), "sweeps": len(analysis.progressions) if analysis.sweeping
              else 0}
    done = {"plan": len(plans[:1]), "progressions": len(plans) if analysis.comparing else 0,
            "chips": sum(not row.cut_short for row in rows), "sweeps": len(sweeps)}
    return Exact(
        plan=plans[0] if plans else None, fixed=fixed, chips=tuple(rows),
        best_chip=_first_best(rows, lambda row: row.live and row.live.goal_chance),
        best_fixed_chip=_first_best(rows, lambda row: row.fixed and row.fixed.goal_chance),
        progressions=tuple(plans), sweeps=tuple(sweeps),
        unfinished=tuple(name for name in wanted if done[name] < wanted[name]))


def work_out(analysis: AnalysisSettings, on_stop=None) -> Exact:
    """Every exact figure, in the order the sections show them. A stop signal
    (KeyboardInterrupt) goes on after `on_stop` is given what was finished."""
    s = analysis.plan
    plans, fixed, rows, sweeps = [], None, [], []
    try:
        for progression in analysis.progressions:
            try:
                plans.append(live(s, progression))
            except ValueError as error:
                raise _plan_refused(analysis, progression, error) from None
        fixed = _or_none(lambda: odds.fixed_plan(s.base_unit, s.balance, s.goal, s.max_loss))
        for chip in s.chips:
            why_not = why_not_eligible(chip, s.balance, s.goal, s.max_loss)
            rows.append(ChipRow(
                chip=chip, eligible=why_not is None, why_not=why_not,
                live=_or_none(lambda: live(s, s.plan.progression, base_unit=chip)), fixed=None,
                cut_short=True))
            rows[-1] = dataclasses.replace(rows[-1], cut_short=False, fixed=_or_none(
                lambda: odds.fixed_plan(chip, s.balance, s.goal, s.max_loss)))
        if analysis.sweeping:
            goals, losses = sorted(analysis.goals), sorted(analysis.max_losses)
            for progression in analysis.progressions:
                try:
                    sweeps.append(odds.sweep(s.base_unit, s.balance, goals, losses,
                                             progression, table_limit=s.table_limit,
                                             target=s.plan.target, wait=s.plan.wait))
                except ValueError as error:
                    raise _sweep_refused(goals, losses, error) from None
    except KeyboardInterrupt:
        if on_stop is not None:
            on_stop(exact_so_far(analysis, plans, fixed, rows, sweeps))
        raise
    return exact_so_far(analysis, plans, fixed, rows, sweeps)
