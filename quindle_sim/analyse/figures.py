"""The exact figures `analyse` shows (quindle_sim.exact.plans), worked out before any simulation
runs.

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

from quindle_sim.analyse.settings import AnalysisSettings
from quindle_sim.console.guard import SettingError
from quindle_sim.exact import plans as odds
from quindle_sim.output.text import listed


@dataclasses.dataclass(frozen=True)
class Exact:
    plan: odds.LivePlanOdds | None  # the player's plan; None: cut short before it
    fixed: odds.FixedPlanOdds | None  # the host's fixed plan at the player's base unit
    chips: tuple[odds.ChipOdds, ...]
    best_chip: object  # of the player's plan; None: no chip eligible
    best_fixed_chip: object
    progressions: tuple[odds.LivePlanOdds, ...]  # the first is `plan`
    sweeps: tuple[odds.Sweep, ...]  # one per progression, when sweeping
    unfinished: tuple[str, ...] = ()  # of "plan", "progressions", "chips", "sweeps"


def live(settings, progression, *, base_unit=None, goal=None, max_loss=None):
    s = settings
    return odds.live_plan(
        s.base_unit if base_unit is None else base_unit,
        s.balance,
        s.goal if goal is None else goal,
        s.max_loss if max_loss is None else max_loss,
        progression,
        table_limit=s.table_limit,
        target=s.plan.target,
        wait=s.plan.wait,
    )


def _or_none(work_out):
    try:
        return work_out()
    except ValueError:  # above the engine's state cap
        return None


def _plan_refused(analysis, progression, error) -> SettingError:
    s = analysis.analysed
    option = "--base-unit" if progression is analysis.progressions[0] else "--progression"
    return SettingError(
        option,
        f"the exact odds of progression {listed(progression)} at base "
        f"unit {s.base_unit}, balance {s.balance}, goal {s.goal} and "
        f"loss limit {s.max_loss}: {error}",
    )


def _sweep_refused(goals, losses, error) -> SettingError:
    return SettingError(
        "--goal, --max-loss",
        f"the sweep up to goal {goals[-1]} and loss limit {losses[-1]}: {error}",
    )


def check_plans(analysis: AnalysisSettings) -> None:
    """Refuses, as work_out would, each plan of the player's that the engine cannot solve;
    the engine counts the states without solving them, so this is quick."""
    s = analysis.analysed
    for progression in analysis.progressions:
        try:
            odds.live_states(
                s.base_unit,
                s.balance,
                s.goal,
                s.max_loss,
                progression,
                table_limit=s.table_limit,
                target=s.plan.target,
                wait=s.plan.wait,
            )
        except ValueError as error:
            raise _plan_refused(analysis, progression, error) from None
    if analysis.sweeping:
        goals, losses = sorted(analysis.goals), sorted(analysis.max_losses)
        try:
            for progression in analysis.progressions:
                for goal in goals:
                    for max_loss in losses:
                        odds.live_states(
                            s.base_unit,
                            s.balance,
                            goal,
                            max_loss,
                            progression,
                            table_limit=s.table_limit,
                            target=s.plan.target,
                            wait=s.plan.wait,
                        )
        except ValueError as error:
            raise _sweep_refused(goals, losses, error) from None


def exact_so_far(analysis: AnalysisSettings, plans=(), fixed=None, rows=(), sweeps=()) -> Exact:
    """The figures worked out so far: the chips not reached are rows cut short, and the
    sections not wholly worked out are `unfinished` (none once everything is there)."""
    s = analysis.analysed
    rows = list(rows)
    rows += [odds.cut_short(chip, s.balance, s.goal, s.max_loss) for chip in s.chips[len(rows) :]]
    wanted = {
        "plan": 1,
        "progressions": len(analysis.progressions) if analysis.comparing else 0,
        "chips": len(s.chips),
        "sweeps": len(analysis.progressions) if analysis.sweeping else 0,
    }
    done = {
        "plan": len(plans[:1]),
        "progressions": len(plans) if analysis.comparing else 0,
        "chips": sum(not row.cut_short for row in rows),
        "sweeps": len(sweeps),
    }
    best_chip, best_fixed_chip = odds.best_chips(rows)
    return Exact(
        plan=plans[0] if plans else None,
        fixed=fixed,
        chips=tuple(rows),
        best_chip=best_chip,
        best_fixed_chip=best_fixed_chip,
        progressions=tuple(plans),
        sweeps=tuple(sweeps),
        unfinished=tuple(name for name in wanted if done[name] < wanted[name]),
    )


def work_out(analysis: AnalysisSettings, on_stop=None, on_each=lambda detail: None) -> Exact:
    """Every exact figure, in the order the sections show them; `on_each` is told
    which is next ("chip 0.5 (4 of 12)"). A stop signal (KeyboardInterrupt) goes on
    after `on_stop` is given what was finished."""
    s = analysis.analysed
    plans, fixed, rows, sweeps = [], None, [], []
    sweeping = analysis.progressions if analysis.sweeping else []
    total = len(analysis.progressions) + 1 + len(s.chips) + len(sweeping)
    count = iter(range(1, total + 1))

    def next_one(what):
        on_each(f"{what} ({next(count)} of {total})")

    try:
        for progression in analysis.progressions:
            next_one(
                "your plan"
                if progression == s.plan.progression
                else f"progression {listed(progression)}"
            )
            try:
                plans.append(live(s, progression))
            except ValueError as error:
                raise _plan_refused(analysis, progression, error) from None
        next_one("the host's fixed plan")
        fixed = _or_none(lambda: odds.fixed_plan(s.base_unit, s.balance, s.goal, s.max_loss))
        for chip in s.chips:
            next_one(f"chip {chip}")
            rows.append(
                odds.chip_odds(
                    chip,
                    s.balance,
                    s.goal,
                    s.max_loss,
                    s.plan.progression,
                    table_limit=s.table_limit,
                    target=s.plan.target,
                    wait=s.plan.wait,
                )
            )
        if analysis.sweeping:
            goals, losses = sorted(analysis.goals), sorted(analysis.max_losses)
            for progression in analysis.progressions:
                next_one(f"the sweep of {listed(progression)}")
                try:
                    sweeps.append(
                        odds.sweep(
                            s.base_unit,
                            s.balance,
                            goals,
                            losses,
                            progression,
                            table_limit=s.table_limit,
                            target=s.plan.target,
                            wait=s.plan.wait,
                        )
                    )
                except ValueError as error:
                    raise _sweep_refused(goals, losses, error) from None
    except KeyboardInterrupt:
        if on_stop is not None:
            on_stop(exact_so_far(analysis, plans, fixed, rows, sweeps))
        raise
    return exact_so_far(analysis, plans, fixed, rows, sweeps)
