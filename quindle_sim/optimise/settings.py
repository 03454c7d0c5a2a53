"""The settings of `optimise`: the amounts and table of `analyse` (no target, wait or
progression: every progression is searched), the size of the space searched, and the
output files; every value checked before the search starts."""

from __future__ import annotations

import dataclasses
from pathlib import Path

from quindle_sim.best.amounts import Amounts, check_base_unit
from quindle_sim.best.charts import BEST_CHART_NAMES
from quindle_sim.console.guard import SettingError
from quindle_sim.output.checks import check_outputs
from quindle_sim.settings.numbers import MAX_AMOUNT
from quindle_sim.settings.setting import settings_from_args
from quindle_sim.settings.values import parse_bounded, parse_count

DEFAULT_TOP = 10
MOST_TOP = 1000
MOST_STEPS = 100
"""The longest progression searched. The size of the space (at most 10^14 stakes per step,
so 10^1400 here) stays a number Python prints and works out at once; at 100,000 steps
working it out had not ended after 20 s, and past 4,300 digits it cannot be printed."""
MOST_SECONDS = 86400.0
MOST_STAKE = 100 * MAX_AMOUNT  # base units: the largest amount in the smallest unit, a cent


def parse_stake(text: str) -> int:
    """The largest step searched, in base units: a whole number, 1 or more; the table limit
    and the loss limit bound it (optimise_settings_from_args), at most MOST_STAKE."""
    return parse_count(text, 1, MOST_STAKE, "a whole number of base units, 1 or more")


def parse_top(text: str) -> int:
    """A whole number of rows, 1 to MOST_TOP."""
    return parse_count(
        text, 1, MOST_TOP, f"a whole number of rows from 1 to {MOST_TOP}, the most the list shows"
    )


def parse_time_limit(text: str) -> float | None:
    """Seconds the search may take, up to a day; 0 or inf: no limit (None)."""
    if text.strip() == "inf":
        return None
    seconds = parse_bounded(
        text,
        0,
        MOST_SECONDS,
        f"a number of seconds from 0 to {MOST_SECONDS:g}, or inf (0 and inf: no limit)",
    )
    return None if seconds == 0 else seconds


def parse_steps(text: str) -> int:
    """A whole number of steps, 1 to MOST_STEPS."""
    return parse_count(
        text,
        1,
        MOST_STEPS,
        f"a whole number of steps from 1 to {MOST_STEPS}, the longest progression the search takes",
    )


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
    from quindle_sim.best.search import (
        default_max_stake,  # the engine loads once a command needs it
    )

    settings = settings_from_args(args, plan=False)
    check_base_unit(settings)
    amounts = Amounts.of(settings)
    most = default_max_stake(*amounts.engine_arguments)
    if args.max_stake is not None and args.max_stake > most:
        raise SettingError(
            "--max-stake",
            f"{args.max_stake} is above {most}, the most base "
            f"units that the table limit {settings.table_limit} "
            f"and the loss limit {settings.max_loss} allow",
        )
    chosen = OptimiseSettings(
        amounts=amounts,
        max_steps=args.max_steps,
        max_stake=most if args.max_stake is None else args.max_stake,
        top=args.top,
        time_limit=args.time_limit,
        casino=settings.casino,
        table=settings.table,
        currency=settings.currency,
        json=args.json,
        csv=args.csv,
        charts=args.charts,
    )
    # the outputs must not land on the data folder's own files
    check_outputs(
        settings.data_dir,
        [("--json", chosen.json), ("--csv", chosen.csv)],
        ("--charts", chosen.charts),
        BEST_CHART_NAMES,
    )
    return chosen
