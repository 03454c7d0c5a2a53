"""The options of `analyse`: the settings of `play` with sweeps, the cross-check and the
host's own analysis, and the files it also writes."""

from __future__ import annotations

from quindle_sim.analyse.settings import DEFAULT_RUNS, MAX_RUNS, parse_runs, picture_names
from quindle_sim.settings.options import (
    NUMBERS_HELP,
    add_lock_timeout,
    add_output_options,
    add_settings_options,
)
from quindle_sim.settings.values import option_type

HELP = (
    "the exact odds of your plan, checked by simulation, per chip, and what the host's own "
    "analysis says"
)
DESCRIPTION = (
    "Works out the exact odds of your plan (the settings of play): the chance of "
    "each outcome, the expected rounds and loss; how far it is from the best any "
    "way of betting can do; checks them with --runs complete Quindle_Strategy runs "
    "on the simulated table; shows them for every chip of the table and the best "
    "chip; and beside them what the host's own analysis (Quindle_Percentage, "
    "Quindle_Optimal_Base_Unit) reports, which simulates a fixed plan of its own. "
    "Comma lists for --goal and --max-loss add a sweep, more than one --progression "
    "a comparison. Ctrl+C keeps and shows what was finished."
)
EPILOG = NUMBERS_HELP


def add_options(analyse) -> None:
    add_settings_options(analyse, sweeps=True)
    analyse.add_argument(
        "--runs",
        type=option_type(parse_runs),
        default=DEFAULT_RUNS,
        metavar="N",
        help="complete Quindle_Strategy runs of the cross-check on the "
        f"simulated table, a whole number from 0 to {MAX_RUNS} (0: no "
        f"cross-check); default: %(default)s",
    )
    analyse.add_argument(
        "--no-host-analysis",
        dest="host_analysis",
        action="store_false",
        help="skip the host's own analysis (section 5: Quindle_Percentage and "
        "Quindle_Optimal_Base_Unit, 10,000 simulated runs per estimate, "
        "which take long at large amounts in base units)",
    )
    add_output_options(
        analyse,
        csv_rows="one row per figure to this CSV file, with its plan and settings as "
        "columns, chances as numbers from 0 to 1",
        pictures="one PNG each: " + picture_names(),
    )
    add_lock_timeout(analyse)
