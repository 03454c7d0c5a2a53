"""The settings of `optimise`: the amounts and table of `analyse` (no target, wait or
progression: every progression is searched), the size of the space searched, and the
output files; every value checked before the search starts."""
from __future__ import annotations

import dataclasses
import random
import re
from pathlib import Path

from sim.best_charts import BEST_CHART_NAMES
from sim.datadir import check_output_file, check_output_folder
from sim.guard import SettingError
from sim.journal import listed
from sim.output_paths import check_not_kept
from sim.settings import data_dir_from, settings_from_args

DEFAULT_MAX_STEPS = 8
DEFAULT_TOP = 10
MOST_STEPS = 100
"""The longest progression searched. The size of the space (at most 10^14 stakes per step,
so 10^1400 here) stays a number Python prints and works out at once; at 100,000 steps
working it out had not ended after 20 s, and past 4,300 digits it cannot be printed."""


@dataclasses.dataclass(frozen=True)
class Amounts:
    base_unit: object
    balance: object
    goal: object
    max_loss: object
    table_limit: object
    chips: tuple

    @classmethod
    def of(cls, settings) -> Amounts:
        return cls(settings.base_unit, settings.balance, settings.goal, settings.max_loss,
                   settings.table_limit, tuple(settings.chips))

    @property
    def engine_arguments(self) -> tuple:
        return self.base_unit, self.balance, self.goal, self.max_loss, self.table_limit


def parse_count(text: str) -> int:
    """A whole number, 1 or more."""
    if not re.fullmatch(r"\s*[0-9]+\s*", text) or int(text) < 1:
        raise ValueError(f"{text!r} is not allowed; give a whole number, 1 or more")
    return int(text)


def parse_steps(text: str) -> int:
    """A whole number of steps, 1 to MOST_STEPS."""
    steps = parse_count(text)
    if steps > MOST_STEPS:
        raise ValueError(f"{text!r} is above {MOST_STEPS}, the longest progression the search "
                         f"takes")
    return steps


@dataclasses.dataclass
class OptimiseSettings:
    amounts: Amounts
    max_steps: int
    max_stake: int
    top: int
    seed: int
    seed_drawn: bool
    casino: str
    table: str
    currency: str
    json: Path | None
    csv: Path | None
    charts: Path | None


def check_base_unit(settings) -> None:
    """The first step, one base unit, must be a stake the run can place."""
    import Velmora
    unit = round(settings.base_unit, 2)
    for limit, option, name in ((settings.max_loss, "--max-loss", "loss limit"),
                                (settings.table_limit, "--table-limit", "table limit")):
        if unit > limit:
            raise SettingError(option, f"{limit} is below the base unit {unit}, the smallest "
                                       f"stake of any progression; no bet could be placed")
    if Velmora.combination(settings.chips, unit) is None:
        raise SettingError("--base-unit", f"{unit} cannot be made from the chips "
                                          f"{listed(settings.chips)}; choose a base unit the "
                                          f"chips make (every stake is a whole number of them)")


def optimise_settings_from_args(args) -> OptimiseSettings:
    from sim import best_plans
    settings = settings_from_args(args, plan=False)
    check_base_unit(settings)
    amounts = Amounts.of(settings)
    most = best_plans.default_max_stake(*amounts.engine_arguments)
    if args.max_stake is not None and args.max_stake > most:
        raise SettingError("--max-stake", f"{args.max_stake} is above {most}, the most base "
                                          f"units that the table limit {settings.table_limit} "
                                          f"and the loss limit {settings.max_loss} allow")
    drawn = args.seed is None
    chosen = OptimiseSettings(
        amounts=amounts, max_steps=args.max_steps,
        max_stake=most if args.max_stake is None else args.max_stake, top=args.top,
        seed=random.SystemRandom().randrange(10 ** 9) if drawn else args.seed,
        seed_drawn=drawn, casino=settings.casino, table=settings.table,
        currency=settings.currency, json=args.json, csv=args.csv, charts=args.charts)
    # optimise keeps no journal, but its outputs must not land on a data folder's either
    data_dir, _ = data_dir_from(None)
    for path, option in ((chosen.json, "--json"), (chosen.csv, "--csv")):
        if path is not None:
            check_not_kept(path, option, data_dir)
            check_output_file(path, option)
    if chosen.json is not None and chosen.csv is not None and \
            chosen.json.resolve() == chosen.csv.resolve():
        raise SettingError("--csv", f"{chosen.csv} is also the --json file; give two files")
    if chosen.charts is not None:
        check_not_kept(chosen.charts, "--charts", data_dir, folder=True)
        for name in BEST_CHART_NAMES:
            check_not_kept(chosen.charts / name, "--charts", data_dir)
        check_output_folder(chosen.charts, "--charts")
    return chosen


