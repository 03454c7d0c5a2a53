"""The settings of `optimise`: the amounts and table of `analyse` (no target, wait or
progression: every progression is searched), the size of the space searched, and the
output files; every value checked before the search starts."""
from __future__ import annotations

import dataclasses
import re
from pathlib import Path

from sim.best.amounts import Amounts, check_base_unit
from sim.best.charts import BEST_CHART_NAMES
from sim.console.guard import SettingError
from sim.output.paths import check_not_kept
from sim.records.datadir import check_output_file, check_output_folder, data_dir_from
from sim.settings.setting import settings_from_args

DEFAULT_TOP = 10
MOST_TOP = 1000
MOST_STEPS = 100
"""The longest progression searched. The size of the space (at most 10^14 stakes per step,
so 10^1400 here) stays a number Python prints and works out at once; at 100,000 steps
working it out had not ended after 20 s, and past 4,300 digits it cannot be printed."""
MOST_SECONDS = 86400.0


def parse_count(text: str) -> int:
    """A whole number, 1 or more."""
    if not re.fullmatch(r"\s*[0-9]+\s*", text) or int(text) < 1:
        raise ValueError(f"{text!r} is not allowed; give a whole number, 1 or more")
    return int(text)


def parse_top(text: str) -> int:
    """A whole number of rows, 1 to MOST_TOP."""
    top = parse_count(text)
    if top > MOST_TOP:
        raise ValueError(f"{text!r} is above {MOST_TOP}, the most rows the list shows")
    return top


def parse_time_limit(text: str) -> float | None:
    """Seconds the search may take, up to a day; 0 or inf: no limit (None)."""
    from sim.settings.values import parse_bounded
    if text.strip() == "inf":
        return None
    seconds = parse_bounded(text, 0, MOST_SECONDS, f"a number of seconds from 0 to "
                                                   f"{MOST_SECONDS:g}, or inf (0 and inf: no "
                                                   f"limit)")
    return None if seconds == 0 else seconds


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
    time_limit: float | None  # seconds; None: until proven
    casino: str
    table: str
    currency: str
    json: Path | None
    csv: Path | None
    charts: Path | None


def optimise_settings_from_args(args) -> OptimiseSettings:
    from sim.best import search as best_plans
    settings = settings_from_args(args, plan=False)
    check_base_unit(settings)
    amounts = Amounts.of(settings)
    most = best_plans.default_max_stake(*amounts.engine_arguments)
    if args.max_stake is not None and args.max_stake > most:
        raise SettingError("--max-stake", f"{args.max_stake} is above {most}, the most base "
                                          f"units that the table limit {settings.table_limit} "
                                          f"and the loss limit {settings.max_loss} allow")
    chosen = OptimiseSettings(
        amounts=amounts, max_steps=args.max_steps,
        max_stake=most if args.max_stake is None else args.max_stake, top=args.top,
        time_limit=args.time_limit, casino=settings.casino, table=settings.table,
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


