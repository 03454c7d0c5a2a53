"""What the section "How far from the best" adds to `quindle analyse`, as a ratio to one
simulated estimate measured in the same run.

    .venv/bin/python bench/how_far.py [--repeat N]

The yardstick is one Quindle_Percentage(1, 100, 20, 60, None, True), as in bench/exact_figures.py.
The section is what `analyse` does for it at the README's settings (balance 100, goal 20,
loss limit 60, the stand-in's chips and table limit): the ceiling, then its search for the
best progression (up to 8 steps of 1 to the most the limits allow, the best 1, a budget of
quindle_sim.best.finding.QUICK_PREFIXES prefixes); target ratio <= 10. Each is printed on its own,
best of N.
"""

import argparse
import io
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [ROOT, os.path.join(ROOT, "quindle_sim", "host")]

import scipy.sparse.linalg  # noqa: E402,F401  (imported before anything is timed)

from quindle_sim.analyse.command import QUICK_SEARCH_SECONDS  # noqa: E402
from quindle_sim.best import search as best_plans  # noqa: E402
from quindle_sim.best.amounts import DEFAULT_MAX_STEPS, Amounts  # noqa: E402
from quindle_sim.best.finding import QUICK_PREFIXES, BestFinding  # noqa: E402
from quindle_sim.console.progress import Progress  # noqa: E402
from timing import best_time, one_estimate, stand_in_table  # noqa: E402

BALANCE, GOAL, MAX_LOSS = 100, 20, 60


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=5, help="best of N timings")
    options = parser.parse_args()

    chips, table_limit = stand_in_table()
    chips = tuple(chips)
    estimate, _ = one_estimate(options.repeat)

    amounts = Amounts(1, BALANCE, GOAL, MAX_LOSS, table_limit, chips)
    most = best_plans.default_max_stake(*amounts.engine_arguments)

    def finding():
        return BestFinding(amounts, DEFAULT_MAX_STEPS, most, 1)

    ceiling, _ = best_time(lambda: finding().work_out_ceiling(), options.repeat)
    quiet = Progress(io.StringIO())
    searched = finding()
    search, _ = best_time(
        lambda: searched.run_search(
            quiet, time_limit=QUICK_SEARCH_SECONDS, prefixes=QUICK_PREFIXES
        ),
        options.repeat,
    )
    section = ceiling + search
    found = searched.search
    print(f"one Quindle_Percentage (the yardstick): {estimate:.3f} s")
    print(f"the ceiling: {ceiling:.4f} s = {ceiling / estimate:.2f} estimates")
    print(
        f"the search ({DEFAULT_MAX_STEPS} steps of 1 to {most}, at most {QUICK_PREFIXES:,} "
        f"prefixes or {QUICK_SEARCH_SECONDS:g} s): {search:.4f} s = "
        f"{search / estimate:.2f} estimates; {found.priced:,} of {found.space_size:,} "
        f"progressions priced, {'proven' if found.proven else found.stopped}; best "
        f"{searched.best.progression} at {100 * searched.best.goal_chance:.2f} %, none "
        f"above {100 * found.upper_bound:.2f} %"
    )
    print(f"the section: {section / estimate:.2f} estimates (target <= 10)")


if __name__ == "__main__":
    main()
