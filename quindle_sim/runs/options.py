"""The options of `runs` and its actions: `list` (also `runs` alone), `show RUN_ID` and
`export`, each with its own help; list and export take the same filters."""

from __future__ import annotations

from quindle_sim.output.paths import parse_output
from quindle_sim.settings.options import (
    NUMBERS_HELP,
    STDOUT_HELP,
    add_data_dir_option,
    add_lock_timeout,
)
from quindle_sim.settings.targets import TARGETS
from quindle_sim.settings.values import (
    option_type,
    parse_amount,
    parse_chips,
    parse_progression,
    parse_seed,
    parse_text,
    parse_wait,
)

HELP = "list the recorded runs, show one, or export them"
DESCRIPTION = (
    "The runs of the run journal of the data folder: `list` (also `runs` alone) "
    "lists them newest first, `show RUN_ID` prints one run's settings, outcome and "
    "rounds, `export` writes them with their settings, rounds and balance series "
    "as JSON or CSV. A run whose process ended without recording its end shows as "
    '"abandoned". Each action has its own --help.'
)
EPILOG = None
DEFAULT_ACTION = "list"  # `runs` alone, or with the options of list
OUTCOMES = [
    "Won",
    "Lost",
    "Table Limit",
    "Tied",
    "interrupted",
    "failed",
    "abandoned",
    "running",
    "done",
]


def add_folder_options(parser) -> None:
    add_data_dir_option(parser, "the data folder whose runs to read")
    add_lock_timeout(parser)


def add_filters(parser) -> None:
    """The runs to take: those with this outcome or setting, at most --limit, the newest."""
    parser.add_argument(
        "--outcome",
        choices=OUTCOMES,
        metavar="WORD",
        help="only runs with this outcome, one of: " + ", ".join(OUTCOMES),
    )
    parser.add_argument(
        "--kind",
        choices=["play", "analyse", "optimise"],
        default="play",
        help="runs of `play` (the default), of `analyse` or the searches of `optimise`",
    )
    parser.add_argument("--target", choices=TARGETS, metavar="LABEL", help="only this target")
    parser.add_argument("--wait", type=option_type(parse_wait), help="only this wait")
    parser.add_argument(
        "--progression",
        type=option_type(parse_progression),
        metavar="LIST",
        help="only this progression",
    )
    for option, what in (
        ("--base-unit", "base unit"),
        ("--balance", "initial balance"),
        ("--goal", "goal"),
        ("--max-loss", "loss limit"),
        ("--table-limit", "table limit"),
    ):
        parser.add_argument(
            option, type=option_type(parse_amount), metavar="AMOUNT", help=f"only this {what}"
        )
    parser.add_argument(
        "--chips",
        type=option_type(parse_chips),
        metavar="LIST",
        help="only these chips, in any order",
    )
    parser.add_argument("--casino", type=option_type(parse_text), help="only this casino")
    parser.add_argument("--table", type=option_type(parse_text), help="only this table")
    parser.add_argument("--seed", type=option_type(parse_seed), metavar="N", help="only this seed")
    parser.add_argument(
        "--limit",
        type=option_type(parse_seed),
        metavar="N",
        help="at most this many runs, the newest",
    )


def add_list(actions) -> None:
    listing = actions.add_parser(
        "list",
        help="list the runs, newest first (the default)",
        description="Lists the recorded runs, newest first, one line each. The filters keep "
        "only the runs with that outcome or setting.",
        epilog=NUMBERS_HELP,
    )
    add_filters(listing)
    add_folder_options(listing)


def add_show(actions) -> None:
    show = actions.add_parser(
        "show",
        help="one run's settings, outcome and rounds",
        description="Prints one run's settings, its outcome and its rounds as a table "
        "(round, spins watched before the bet, target, stake, the wheel's number, "
        "hit or miss, the balance the strategy booked and the table's).",
    )
    show.add_argument(
        "run_id",
        type=option_type(parse_seed),
        metavar="RUN_ID",
        help="the run id, as play and runs list show it",
    )
    add_folder_options(show)


def add_export(actions) -> None:
    export = actions.add_parser(
        "export",
        help="the runs with every setting, round and balance, as JSON or CSV",
        description="Writes the runs with every journal column, the count rounds, the round "
        "log round_log, spins and balances: as JSON (a list of objects; lists and "
        "numbers as JSON's own) or as CSV (one row per run, the lists as JSON), to "
        "standard output or --output. The filters are those of list.",
        epilog=NUMBERS_HELP,
    )
    add_filters(export)
    formats = export.add_mutually_exclusive_group()
    formats.add_argument(
        "--json",
        dest="format",
        action="store_const",
        const="json",
        help="export as JSON (the default)",
    )
    formats.add_argument(
        "--csv",
        dest="format",
        action="store_const",
        const="csv",
        help="export as CSV, one row per run, the series as JSON lists",
    )
    export.add_argument(
        "--rounds",
        action="store_true",
        help="with --csv: one row per round played instead of per run",
    )
    export.add_argument(
        "--output",
        type=option_type(parse_output),
        metavar="FILE",
        help=f"write the export to this file instead of standard output; "
        f"{STDOUT_HELP.split(' (')[0]}",
    )
    add_folder_options(export)


def add_options(runs) -> None:
    actions = runs.add_subparsers(
        dest="runs_action", metavar="ACTION", help="list (the default), show or export"
    )
    for add in (add_list, add_show, add_export):
        add(actions)
