"""The options of `form write`."""

from __future__ import annotations

from quindle_sim.output.paths import parse_output
from quindle_sim.output.text import listed
from quindle_sim.settings.options import (
    NUMBERS_HELP,
    PROGRESSION_REPEATS,
    add_data_dir_option,
    add_target_option,
)
from quindle_sim.settings.plan import DEFAULT_PROGRESSION, DEFAULT_WAIT
from quindle_sim.settings.targets import WAIT_TARGET
from quindle_sim.settings.values import (
    MAX_STEP,
    MAX_WAIT,
    option_type,
    parse_progression,
    parse_wait,
)

HELP = "write a saved form, as the host's settings page does"
DESCRIPTION = (
    "Writes the form the host's settings page saves for the strategy, into the "
    "saved-form folder that `play --saved-form` reads (or into --file)."
)
EPILOG = None


def add_write(actions) -> None:
    write = actions.add_parser(
        "write",
        help="write a form",
        description="Writes a form with this target, wait and progression, whole at once, so a "
        "run that waits for it never reads half of it.",
        epilog=NUMBERS_HELP,
    )
    add_target_option(write)
    write.add_argument(
        "--wait",
        type=option_type(parse_wait),
        default=None,
        metavar="SPINS",
        help=f"spins in a row a target must have missed, 0 to {MAX_WAIT} (at least "
        f'1 for "{WAIT_TARGET}"); default: {DEFAULT_WAIT}',
    )
    write.add_argument(
        "--progression",
        type=option_type(parse_progression),
        default=None,
        metavar="LIST",
        help=f"stakes in base units, whole numbers from 1 to {MAX_STEP}, "
        f"comma-separated ({PROGRESSION_REPEATS}); default: "
        f"{listed(DEFAULT_PROGRESSION)}",
    )
    write.add_argument(
        "--file",
        type=option_type(parse_output),
        default=None,
        help="write the form to this file instead (e.g. to play it with --form), "
        "in a folder that is there; - for standard output (the form "
        "alone)",
    )
    add_data_dir_option(write, "the data folder whose saved-form folder to write to")


def add_options(form) -> None:
    actions = form.add_subparsers(dest="form_action", metavar="ACTION", help="write: write a form")
    add_write(actions)
