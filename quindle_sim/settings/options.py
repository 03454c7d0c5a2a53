"""The options of the shared settings, for `play`, `analyse` and `optimise`.

Each option is added by one `add_*_options` function with a help text that says
what the value may be and what the default is; its value is read by the
`parse_*` function of quindle_sim.settings.values.
"""

from __future__ import annotations

from quindle_sim.output.paths import parse_folder, parse_output, parse_path
from quindle_sim.output.text import listed
from quindle_sim.records.datadir import DATA_DIR_ENV, OWN_DATA_DIR_HELP
from quindle_sim.records.lock_notice import DEFAULT_LOCK_TIMEOUT
from quindle_sim.settings.numbers import MAX_AMOUNT_TEXT
from quindle_sim.settings.plan import DEFAULT_PROGRESSION, DEFAULT_TARGET, DEFAULT_WAIT
from quindle_sim.settings.targets import TARGETS, WAIT_TARGET
from quindle_sim.settings.values import (
    MAX_STEP,
    MAX_WAIT,
    option_type,
    parse_amount,
    parse_amounts,
    parse_chips,
    parse_progression,
    parse_seconds,
    parse_seed,
    parse_text,
    parse_wait,
)

DEFAULT_GOAL = 20
NUMBERS_HELP = (
    f"Numbers are written in ASCII digits (0-9), with a point for decimals "
    f"(2.5) and, if you like, an exponent (1e3). Amounts take at most two decimals "
    f"and at most {MAX_AMOUNT_TEXT}, where cents are still exact; counts (seeds, "
    f"runs, steps, waits) are written the same way and must be whole (1e3 is "
    f"1000)."
)
PROGRESSION_REPEATS = "after its last step the progression starts over at the first"
STDOUT_HELP = (
    "- for standard output (the report then goes to standard error; ./- for a file named so)"
)


def stand_in_defaults() -> dict:
    """The stand-in table's chips and limit, which apply unless --chips / --table-limit say otherwise."""
    import Velmora

    defaults = Velmora.table_defaults()
    return {"chips": list(defaults["chips"]), "table_limit": defaults["table_limit"]}


def add_table_options(
    parser, *, chips_help="chip values of the simulated table", limit=True
) -> None:
    defaults = stand_in_defaults()
    parser.add_argument(
        "--casino",
        type=option_type(parse_text),
        default="Demo Casino",
        help='casino name passed to the host ("Stake_us" simulates that site\'s '
        "latest-result-only screen); default: %(default)s",
    )
    parser.add_argument(
        "--table",
        type=option_type(parse_text),
        default="Table 1",
        help="table name; default: %(default)s",
    )
    parser.add_argument(
        "--currency",
        type=option_type(parse_text),
        default="EUR",
        help="table currency; default: %(default)s",
    )
    parser.add_argument(
        "--chips",
        type=option_type(parse_chips),
        default=None,
        metavar="LIST",
        help=f"{chips_help}: distinct amounts above 0, at most 10^12, "
        f"comma-separated; "
        f"default: the stand-in's {listed(defaults['chips'])}",
    )
    if not limit:
        return
    parser.add_argument(
        "--table-limit",
        type=option_type(parse_amount),
        default=None,
        metavar="AMOUNT",
        help="largest stake the table takes on a dozen or column, at least the "
        f"first stake; default: the stand-in's {defaults['table_limit']}",
    )


def add_amount_options(
    parser, *, base_unit_help="value of one unit of the progression", plan=True, sweep=False
) -> None:
    """`sweep`: --goal and --max-loss take comma lists (lists, also for one value)."""
    amount = option_type(parse_amount)
    limits = option_type(parse_amounts) if sweep else amount
    swept = (
        "; a comma list (e.g. {}) sweeps it: the first value is analysed in full, every "
        "value in a table and heatmap of the chance of reaching the goal"
    )
    parser.add_argument(
        "--base-unit",
        type=amount,
        default=1,
        metavar="AMOUNT",
        help=f"{base_unit_help}; above 0, at most two decimals, at most 10^12; "
        f"default: %(default)s",
    )
    parser.add_argument(
        "--balance",
        type=amount,
        default=100,
        metavar="AMOUNT",
        help="initial balance, above 0, at most 10^12; default: %(default)s",
    )
    parser.add_argument(
        "--goal",
        type=limits,
        default=[DEFAULT_GOAL] if sweep else DEFAULT_GOAL,
        metavar="LIST" if sweep else "AMOUNT",
        help="profit at which the run stops as won, above 0"
        + (swept.format("10,20,30") if sweep else "")
        + f"; default: {DEFAULT_GOAL}",
    )
    parser.add_argument(
        "--max-loss",
        type=limits,
        default=None,
        metavar="LIST" if sweep else "AMOUNT",
        help="loss the run may not go beyond: "
        + ("at least the first stake and " if plan else "above 0 and ")
        + "at most the balance"
        + (swept.format("30,60,90") if sweep else "")
        + "; default: the whole balance",
    )


def add_target_option(parser) -> None:
    parser.add_argument(
        "--target",
        choices=TARGETS,
        default=None,
        metavar="LABEL",
        help="what to bet on, one of: "
        + ", ".join(f'"{t}"' for t in TARGETS)
        + f'; default: "{DEFAULT_TARGET}"',
    )


def add_plan_options(parser, *, compare=False) -> None:
    """`compare`: --progression may be given more than once (a list of progressions)."""
    add_target_option(parser)
    parser.add_argument(
        "--wait",
        type=option_type(parse_wait),
        default=None,
        metavar="SPINS",
        help=f"spins in a row a target must have missed before it is played: 1 to "
        f'{MAX_WAIT} for "{WAIT_TARGET}", 0 (no wait) to {MAX_WAIT} for a '
        f"fixed dozen or column; the FTW targets ignore it; "
        f"default: {DEFAULT_WAIT}",
    )
    parser.add_argument(
        "--progression",
        type=option_type(parse_progression),
        default=None,
        metavar="LIST",
        action="append" if compare else "store",
        help=f"stakes of the progression in base units: whole numbers from 1 "
        f"to {MAX_STEP}, comma-separated; a miss moves one step on, a hit "
        f"goes back to the first, and {PROGRESSION_REPEATS}"
        + (
            "; give it again to compare progressions side by side on the "
            "same settings (e.g. --progression 1,2,4,8 --progression 1,2,3): "
            "the first is analysed in full"
            if compare
            else ""
        )
        + f"; default: {listed(DEFAULT_PROGRESSION)}",
    )
    parser.add_argument(
        "--form",
        type=option_type(parse_path),
        default=None,
        metavar="FILE",
        help="take target, wait and progression from a form file (JSON, as the "
        "host's settings page saves it, e.g. docs/sample_form.json) instead "
        "of the three options above",
    )


def add_run_options(parser, *, data_dir_holds="the database, outbox and charts") -> None:
    parser.add_argument(
        "--seed",
        type=option_type(parse_seed),
        default=None,
        metavar="N",
        help="seed of the simulated wheel, a whole number from 0 to 2^63 - 1; "
        "the same "
        "seed and settings give the same spins again; default: one is "
        "drawn and shown",
    )
    add_data_dir_option(parser, f"folder for {data_dir_holds}")


def add_data_dir_option(parser, what: str) -> None:
    """--data-dir, for every command that reads or writes a data folder."""
    parser.add_argument(
        "--data-dir",
        type=option_type(parse_path),
        default=None,
        metavar="FOLDER",
        help=f"{what}; default: ${DATA_DIR_ENV}, else your own data folder ({OWN_DATA_DIR_HELP})",
    )


def add_settings_options(parser, *, sweeps=False) -> None:
    """Every shared setting: what `play` takes; with `sweeps` (`analyse`) the goal and
    the loss limit take comma lists and --progression may be given more than once."""
    add_table_options(parser)
    add_amount_options(parser, sweep=sweeps)
    add_plan_options(parser, compare=sweeps)
    if sweeps:
        add_run_options(parser, data_dir_holds="the database whose run journal keeps the analysis")
    else:
        add_run_options(parser)


def add_lock_timeout(parser) -> None:
    parser.add_argument(
        "--lock-timeout",
        type=option_type(parse_seconds),
        default=DEFAULT_LOCK_TIMEOUT,
        metavar="SECONDS",
        help="how long to wait for the database while another program holds "
        "its lock (said after about a second); then the command ends "
        "with exit status 75; default: %(default)g",
    )


def add_output_options(parser, *, csv_rows: str, pictures: str) -> None:
    """--json, --csv and --charts: what a command also writes besides what it prints."""
    parser.add_argument(
        "--json",
        type=option_type(parse_output),
        default=None,
        metavar="FILE",
        help="also write everything printed to this file as JSON, chances as "
        f"numbers from 0 to 1; {STDOUT_HELP}",
    )
    parser.add_argument(
        "--csv",
        type=option_type(parse_output),
        default=None,
        metavar="FILE",
        help=f"also write {csv_rows}; {STDOUT_HELP}",
    )
    parser.add_argument(
        "--charts",
        type=option_type(parse_folder),
        default=None,
        metavar="FOLDER",
        help=f"also write the pictures into this folder (made if needed, in a "
        f"folder that is there): {pictures}",
    )
