"""The options of `play`: the shared settings, the saved form, and how the run is shown."""

from __future__ import annotations

from quindle_sim.console import program
from quindle_sim.settings.options import NUMBERS_HELP, add_lock_timeout, add_settings_options
from quindle_sim.settings.values import (
    MAX_FORM_SECONDS,
    MAX_SPEED,
    MAX_TABLE_SECONDS,
    MIN_SPEED,
    option_type,
    parse_address,
    parse_seconds,
    parse_speed,
    parse_timing,
)

HELP = "play one live run on the simulated table"
DESCRIPTION = (
    "Plays one live run of Quindle_Strategy on the simulated table and shows each "
    "round (spin, target, stake, balance). It records the run in the run journal of "
    "the data folder, and at the end says the outcome, the simulated duration and "
    "where this run's record, chart and mail went."
)
EPILOG = NUMBERS_HELP
DEFAULT_TIMING = "15,20,5"


def add_options(play) -> None:
    add_settings_options(play)
    play.add_argument(
        "--saved-form",
        action="store_true",
        help="take target, wait and progression from the saved form "
        "(DATA/appdata/Ostrevan_Roulette/form_data.txt) as the host does: a "
        "form waiting there is used and emptied; when it is empty, the run "
        f"waits for one (see: {program.of('form write')})",
    )
    play.add_argument(
        "--form-timeout",
        type=option_type(parse_seconds),
        default=None,
        metavar="SECONDS",
        help=f"with --saved-form: stop waiting for the form after this many real "
        f"seconds, above 0, at most {MAX_FORM_SECONDS}; default: wait until "
        f"Ctrl+C",
    )
    play.add_argument(
        "--to",
        type=option_type(parse_address),
        default="player@example.com",
        help="recipient of the mail report (written to the outbox, never sent); "
        "default: %(default)s",
    )
    play.add_argument(
        "--speed",
        type=option_type(parse_speed),
        default=200.0,
        help=f"how much faster than real time the simulated waits pass, from "
        f"{MIN_SPEED:g} to {MAX_SPEED} (inf: no waiting at all); the outcome "
        f"and the simulated duration do not depend on it; default: %(default)g",
    )
    play.add_argument(
        "--table-timing",
        type=option_type(parse_timing),
        default=parse_timing(DEFAULT_TIMING),
        metavar="BET,SPIN,RESULT",
        help="seconds of simulated time of the betting window, the spin and the "
        f"result display of each round, each from 0 to {MAX_TABLE_SECONDS}; "
        f"default: {DEFAULT_TIMING} (about a live-dealer table)",
    )
    play.add_argument(
        "--no-chart",
        dest="chart",
        action="store_false",
        help="play without the live chart (no PNG is written)",
    )
    add_lock_timeout(play)
