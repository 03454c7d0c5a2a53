"""Speed of the ceiling, the progression search and the live plan's solve at scale, as
ratios to one simulated estimate measured in the same run.

    .venv/bin/python bench/best.py [--repeat N] [--quick]

The yardstick is one Quindle_Percentage(1, 100, 20, 60, None, True), as in bench/exact_figures.py.
Targets (ratio to it):

* the ceiling at balance 100, goal 20, loss limit 60, the stand-in's chips and table
  maximum (a grid of 0.1, 800 balances): <= 0.25;
* the ceiling at balance 1,000, goal 200, loss limit 600 (8,000 balances): <= 20;
* the search of every progression of 1 to 3 steps of 1 to 20 units (8,420): <= 50;
* the search with its defaults (up to 8 steps of 1 to 60 units): <= 200;
* the live plan of 1,3,9,...,729 at 2,000 / 400 / 2,000: <= 10; at 10,000 / 2,000 /
  10,000 (about 84,000 states): <= 50, within 500 MB.

--quick leaves out the searches with their defaults and the plans at 10,000.
"""
import argparse
import os
import resource
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [ROOT, os.path.join(ROOT, "host")]

from sim.best import search as best_plans  # noqa: E402
from sim.exact import plans as odds  # noqa: E402
from timing import best_time, one_estimate, stand_in_table  # noqa: E402

BALANCE, GOAL, MAX_LOSS = 100, 20, 60
STEEP = (1, 3, 9, 27, 81, 243, 729)


def peak_megabytes():
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss   # KiB on Linux
    return peak / 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=5, help="best of N timings")
    parser.add_argument("--quick", action="store_true", help="leave out the longest runs")
    options = parser.parse_args()

    chips, table_limit = stand_in_table()
    estimate, percentage = one_estimate(options.repeat)
    print(f"estimate: Quindle_Percentage(1, {BALANCE}, {GOAL}, {MAX_LOSS}, None, True) = "
          f"{percentage:.2f} % in {estimate * 1e3:.1f} ms\n")

    rows = []

    def measure(label, target, call, repeat):
        seconds, result = best_time(call, repeat)
        rows.append((label, seconds / estimate, target))
        return seconds, result

    seconds, ceiling = measure(
        "ceiling, 800 balances", "<= 0.25",
        lambda: best_plans.ceiling_odds(BALANCE, GOAL, MAX_LOSS, table_limit, chips),
        options.repeat)
    print(f"ceiling at {BALANCE} / {GOAL} / {MAX_LOSS}, chips {chips}, table limit "
          f"{table_limit}: {ceiling.goal_chance:.4%} over {ceiling.states:,} balances in "
          f"{seconds * 1e3:.2f} ms")
    seconds, ceiling = measure(
        "ceiling, 8,000 balances", "<= 20 (moonshot 2)",
        lambda: best_plans.ceiling_odds(1000, 200, 600, table_limit, chips), options.repeat)
    print(f"ceiling at 1000 / 200 / 600: {ceiling.goal_chance:.4%} over {ceiling.states:,} "
          f"balances in {seconds * 1e3:.1f} ms")

    seconds, found = measure(
        "search, 3 steps of 1 to 20", "<= 50",
        lambda: best_plans.search_progressions(1, BALANCE, GOAL, MAX_LOSS, table_limit,
                                               max_steps=3, max_stake=20),
        max(1, options.repeat // 2))
    print(f"search of {found.space_size:,} progressions ({found.candidates_priced:,} priced): "
          f"best {list(found.best[0].progression)} at {found.best[0].goal_chance:.4%} in "
          f"{seconds:.2f} s")
    if not options.quick:
        seconds, found = measure(
            "search, defaults", "<= 200",
            lambda: best_plans.search_progressions(1, BALANCE, GOAL, MAX_LOSS, table_limit,
                                                   seed=1), 1)
        print(f"search with its defaults: {found.candidates_priced:,} of "
              f"{found.space_size:,} priced, best {list(found.best[0].progression)} at "
              f"{found.best[0].goal_chance:.4%} in {seconds:.2f} s")

    scales = [(2000, 400, 2000, "<= 10")]
    if not options.quick:
        scales.append((10_000, 2000, 10_000, "<= 50"))
    for balance, goal, max_loss, target in scales:
        seconds, plan = measure(
            f"live plan 1,3,...,729 at {balance:,}", target,
            lambda: odds.live_plan(1, balance, goal, max_loss, STEEP), 1)
        print(f"live plan {','.join(map(str, STEEP))} at {balance:,} / {goal:,} / "
              f"{max_loss:,}: {plan.states:,} states in {seconds:.2f} s, peak memory of the "
              f"process so far {peak_megabytes():.0f} MB")
    if not options.quick:
        doubling = [2 ** k for k in range(11)]
        started = time.perf_counter()
        try:
            odds.live_plan(1, 10_000, 2000, 10_000, doubling)
            said = "solved"
        except ValueError as error:
            said = f"refused ({error})"
        print(f"live plan 1,2,4,...,1024 at 10,000: {said} in "
              f"{(time.perf_counter() - started) * 1e3:.0f} ms")

    print("\nratios to one estimate")
    for label, ratio, target in rows:
        print(f"  {label:<34} {ratio:>9.3f}   target {target}")
    print(f"  peak memory of the process         {peak_megabytes():>9.0f} MB   target <= 500")


if __name__ == "__main__":
    main()
