"""The settings of `analyse`: the player's plan as `play` takes it, and the sweeps.

`--goal` and `--max-loss` take comma lists and `--progression` may be given more than
once. The first of each makes the plan analysed in full (its exact figures, the
cross-check, the per-chip table, the host's own analysis); every goal and loss limit
goes into the sweep, every progression into the comparison. Each combination is
checked as `play` checks its one plan (quindle_sim.settings.setting), before anything runs.
"""

from __future__ import annotations

import argparse
import dataclasses
from pathlib import Path

from quindle_sim.analyse.charts import FINAL_BALANCE_NAME, PER_CHIP_NAME, heatmap_name
from quindle_sim.best.charts import BEST_CHART_NAMES
from quindle_sim.console.guard import SettingError
from quindle_sim.output.checks import check_outputs as check_output_places
from quindle_sim.output.text import listed
from quindle_sim.settings.plan import Plan
from quindle_sim.settings.setting import Settings, check_amounts, check_plan, settings_from_args
from quindle_sim.settings.values import parse_count

DEFAULT_RUNS = 1000
MAX_RUNS = 10**7


def parse_runs(text: str) -> int:
    return parse_count(
        text, 0, MAX_RUNS, f"a whole number of runs from 0 to {MAX_RUNS} (0: no cross-check)"
    )


@dataclasses.dataclass
class AnalysisSettings:
    analysed: Settings  # the settings of the plan analysed in full
    goals: list  # as given; the first is the plan's
    max_losses: list
    progressions: list[list[int]]  # the first is the plan's
    runs: int
    host: bool = True  # the host's own analysis (its estimates), section 5
    json: Path | None = None
    csv: Path | None = None
    charts: Path | None = None

    @property
    def sweeping(self) -> bool:
        return len(self.goals) > 1 or len(self.max_losses) > 1

    @property
    def comparing(self) -> bool:
        return len(self.progressions) > 1

    @property
    def plan(self) -> Settings:
        """The old name of `analysed`, which quindle_sim/analyse/charts.py still reads."""
        return self.analysed

    def with_progression(self, progression) -> Settings:
        plan = self.analysed.plan
        return dataclasses.replace(
            self.analysed, plan=Plan(plan.target, plan.wait, list(progression))
        )


def analysis_settings_from_args(args) -> AnalysisSettings:
    """The checked settings of `analyse`; SettingError (one line) for the first bad value."""
    first = argparse.Namespace(**vars(args))
    first.goal = args.goal[0]
    first.max_loss = None if args.max_loss is None else args.max_loss[0]
    first.progression = None if args.progression is None else args.progression[0]
    settings = settings_from_args(first, plan=True, placed=False)
    progressions = [settings.plan.progression] + list(args.progression or [])[1:]
    for progression in progressions:
        if progressions.count(progression) > 1:
            raise SettingError(
                "--progression", f"{listed(progression)} is given twice; give each progression once"
            )
    analysis = AnalysisSettings(
        analysed=settings,
        goals=list(args.goal),
        max_losses=list(args.max_loss or [settings.balance]),
        progressions=progressions,
        runs=args.runs,
        host=args.host_analysis,
        json=args.json,
        csv=args.csv,
        charts=args.charts,
    )
    for progression in progressions:
        for max_loss in analysis.max_losses:
            each = dataclasses.replace(analysis.with_progression(progression), max_loss=max_loss)
            check_amounts(each)
            check_plan(each, placed=False)
    if analysis.runs:  # the cross-check plays the plan on the stand-in's table
        check_plan(settings)
    return analysis


def picture_names() -> str:
    """The PNGs --charts writes, as the help names them."""
    return (
        ", ".join([FINAL_BALANCE_NAME, PER_CHIP_NAME, *BEST_CHART_NAMES]) + " and, with a "
        "sweep, " + heatmap_name(["STEPS"]) + " for each progression"
    )


def chart_names(analysis: AnalysisSettings) -> list[str]:
    names = [FINAL_BALANCE_NAME, PER_CHIP_NAME, *BEST_CHART_NAMES]
    if analysis.sweeping:
        names += [heatmap_name(progression) for progression in analysis.progressions]
    return names


def check_outputs(analysis: AnalysisSettings, data_dir: Path) -> None:
    """Before anything is written: every output has a place of its own, can be written,
    and none lands on what the data folder keeps."""
    check_output_places(
        data_dir,
        [("--json", analysis.json), ("--csv", analysis.csv)],
        ("--charts", analysis.charts),
        chart_names(analysis),
    )
