"""Speed of the exact odds engine, as ratios to one simulated estimate measured in the same run.

    .venv/bin/python bench/exact_figures.py [--repeat N]

The yardstick is one Quindle_Percentage(1, 100, 20, 60, None, True): 10,000 simulated runs
of the fixed plan on the stand-in's own Oddsmill.spin_wheel. Measured against it, best of N
each, with scipy already imported:

* both plans, exact, for every chip of the stand-in's default table (balance 100, goal 20,
  loss limit 60, progression 1,2,4,8, the table's own limit): target ratio <= 0.25;
* a 20 x 20 sweep of the live plan (goals and loss limits 5 to 100 by 5, base unit 1):
  target ratio < 1.

It also prints the number of states of each plan per chip.
"""

import argparse
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [ROOT, os.path.join(ROOT, "quindle_sim", "host")]

import scipy.sparse.linalg  # noqa: E402,F401  (imported before anything is timed)

from quindle_sim.exact import plans as odds  # noqa: E402
from timing import best_time, one_estimate, stand_in_table  # noqa: E402

BALANCE, GOAL, MAX_LOSS = 100, 20, 60
PROGRESSION = (1, 2, 4, 8)
SWEEP_VALUES = tuple(range(5, 105, 5))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=5, help="best of N timings")
    options = parser.parse_args()

    chips, table_limit = stand_in_table()
    estimate, percentage = one_estimate(options.repeat)
    per_chip, table = best_time(
        lambda: odds.chip_table(
            chips, BALANCE, GOAL, MAX_LOSS, PROGRESSION, table_limit=table_limit
        ),
        options.repeat,
    )
    sweep_time, sweep = best_time(
        lambda: odds.sweep(
            1, BALANCE, SWEEP_VALUES, SWEEP_VALUES, PROGRESSION, table_limit=table_limit
        ),
        options.repeat,
    )

    print(
        f"estimate: Quindle_Percentage(1, {BALANCE}, {GOAL}, {MAX_LOSS}, None, True) = "
        f"{percentage:.2f} % in {estimate * 1e3:.1f} ms"
    )
    print(
        f"both plans exact, chips {list(chips)}, progression {list(PROGRESSION)}, table "
        f"limit {table_limit}: {per_chip * 1e3:.2f} ms"
    )
    print(
        f"  {'chip':>6} {'live states':>12} {'live chance':>12} {'fixed states':>13} "
        f"{'fixed chance':>13}"
    )
    for row in table.rows:
        print(
            f"  {row.chip:>6} {row.live.states:>12,} {row.live.goal_chance:>12.6f} "
            f"{row.fixed.states:>13,} {row.fixed.goal_chance:>13.6f}"
        )
    states = sum(p.states for row in sweep.plans for p in row)
    print(
        f"live plan sweep {len(SWEEP_VALUES)} x {len(SWEEP_VALUES)} (goals and loss limits "
        f"{SWEEP_VALUES[0]} to {SWEEP_VALUES[-1]}), {states:,} states: "
        f"{sweep_time * 1e3:.2f} ms"
    )
    print("\nratios (targets: both plans per chip / estimate <= 0.25, sweep / estimate < 1)")
    print(f"  both plans per chip / estimate  {per_chip / estimate:.3f}")
    print(f"  sweep / estimate                {sweep_time / estimate:.3f}")


if __name__ == "__main__":
    main()
