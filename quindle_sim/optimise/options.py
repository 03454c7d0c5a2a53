"""The options of `optimise`: the table and amounts of `analyse`, the space searched, the
time it may take and the files it also writes."""

from __future__ import annotations

from quindle_sim.best.amounts import DEFAULT_MAX_STEPS
from quindle_sim.best.charts import BEST_CHART_NAMES
from quindle_sim.best.list_rules import DEFAULT_TIME_LIMIT, TIE_DIGITS
from quindle_sim.optimise.settings import (
    DEFAULT_TOP,
    MOST_STEPS,
    MOST_TOP,
    parse_stake,
    parse_steps,
    parse_time_limit,
    parse_top,
)
from quindle_sim.settings.options import (
    NUMBERS_HELP,
    add_amount_options,
    add_data_dir_option,
    add_lock_timeout,
    add_output_options,
    add_table_options,
)
from quindle_sim.settings.values import option_type

HELP = "the best any way of betting can do, and the best progressions"
DESCRIPTION = (
    "Works out the ceiling, the highest chance of reaching the goal that any way of betting "
    "one dozen or column per round can have within these limits, and proves which "
    "progressions have the highest chance, each priced exactly: a branch and bound that "
    "leaves out every progression beginning with a prefix whose bound cannot beat the list. "
    'It ends with "the best of all N ..., proven", or, at the time limit, Ctrl+C or a stop '
    "signal, with the best found and the most any progression not priced could have. The "
    "same settings give the same proven answer on every machine; nothing is drawn at random. "
    f"Ties (chances equal to {TIE_DIGITS} decimals) go to the shorter progression, then the "
    "smaller stakes. A progression that plays exactly as a shorter one (or one with smaller "
    "stakes) is folded into it, and progressions that differ only from a step on that a run "
    "plays less than once in 100 runs are one row. The search holds at most about 256 MB of "
    "bounds; past that it stops growing and says so. The search is kept in the run journal "
    "of the data folder, however it ends (runs --kind optimise lists the searches)."
)
EPILOG = NUMBERS_HELP


def add_options(optimise) -> None:
    add_table_options(optimise)
    add_amount_options(
        optimise, base_unit_help="value of one base unit of the progressions searched", plan=False
    )
    optimise.add_argument(
        "--max-steps",
        type=option_type(parse_steps),
        default=DEFAULT_MAX_STEPS,
        metavar="N",
        help=f"longest progression searched, in steps, 1 to {MOST_STEPS}; default: %(default)s",
    )
    optimise.add_argument(
        "--max-stake",
        type=option_type(parse_stake),
        default=None,
        metavar="UNITS",
        help="largest step searched, in base units, 1 or more; default: the "
        "most that the table limit and the loss limit allow",
    )
    optimise.add_argument(
        "--top",
        type=option_type(parse_top),
        default=DEFAULT_TOP,
        metavar="N",
        help=f"how many rows of the best progressions to show, "
        f"1 to {MOST_TOP}; default: %(default)s",
    )
    optimise.add_argument(
        "--time-limit",
        type=option_type(parse_time_limit),
        default=DEFAULT_TIME_LIMIT,
        metavar="SECONDS",
        help="the longest the search may take; it then says what is proven "
        "(0 or inf: no limit); default: %(default)g",
    )
    add_output_options(
        optimise,
        csv_rows="one row per figure to this CSV file",
        pictures=" and ".join(BEST_CHART_NAMES),
    )
    add_data_dir_option(
        optimise,
        "the data folder, whose run journal keeps the search",
    )
    add_lock_timeout(optimise)
