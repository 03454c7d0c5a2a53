"""Speed and memory of the ceiling, the progression search and the live plan's solve at
scale, as ratios to one simulated estimate measured in the same run.

    .venv/bin/python bench/best.py [--repeat N] [--quick]

The yardstick is one Quindle_Percentage(1, 100, 20, 60, None, True), as in
bench/exact_figures.py. Each row runs in a child process of its own, so that its peak
memory (the child's ru_maxrss) is that row's; its time is the best of N calls there, one
for the searches that may take their whole time limit. The searches are `optimise`'s
(quindle_sim.best.search with its defaults: up to 8 steps of 1 to the most the limits allow, the
best 10, a time limit of 60 s) on the stand-in's table (limit 500) unless said. Targets:

* the ceiling at balance 100, goal 20, loss limit 60, the stand-in's chips (a grid of 0.1,
  800 balances): <= 0.25 estimates; at balance 1,000, goal 200, loss limit 600 (8,000
  balances): <= 20;
* the search at balance 100, goal 20, loss limit 60 (the README's): proven, <= 5
  estimates; the same with --max-steps 100: proven, peak memory <= 500 MB;
* at balance 100, goal 30, loss limit 50, table limit 15: proven, <= 100 estimates;
* at balance 100, goal 50, loss limit 100 (up to 100 units a step) and at balance 1,000,
  goal 200, loss limit 600: the interval (upper bound - best) within the 60 s, <= 0.1
  points;
* analyse's search (the README's settings, the best 1, quindle_sim.best.finding.QUICK_PREFIXES):
  proven, <= 5 estimates;
* the live plan 1,3,9,...,729 at 2,000 / 400 / 2,000: <= 10 estimates; one live_plans call
  at 10,000 / 2,000 / 10,000 (84,551 states): <= 30 estimates.

--quick leaves out the two searches of 60 s.
"""

import argparse
import dataclasses
import json
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [ROOT, os.path.join(ROOT, "quindle_sim", "host")]

from timing import best_time, one_estimate, stand_in_table  # noqa: E402

BALANCE, GOAL, MAX_LOSS = 100, 20, 60
STEEP = (1, 3, 9, 27, 81, 243, 729)


def ceiling(balance, goal, max_loss):
    from quindle_sim.best import search as best_plans

    chips, table_limit = stand_in_table()
    found = best_plans.ceiling_odds(balance, goal, max_loss, table_limit, chips)
    return {"text": f"{found.goal_chance:.4%} over {found.states:,} balances"}


def searched(found):
    best = found.best[0]
    return {
        "proven": found.proven,
        "width": 100 * (found.upper_bound - best.goal_chance),
        "text": f"best {','.join(map(str, best.progression))} at {best.goal_chance:.4%}, "
        f"none above {found.upper_bound:.4%}; {found.priced:,} priced"
        + (f", {found.stopped}" if found.stopped else ""),
    }


def search(balance, goal, max_loss, table_limit=None, **options):
    from quindle_sim.best import search as best_plans

    if table_limit is None:
        _, table_limit = stand_in_table()
    return searched(
        best_plans.search_progressions(1, balance, goal, max_loss, table_limit, **options)
    )


def analyse_search():
    """What analyse's section 2 searches, as it searches it."""
    import io

    from quindle_sim.analyse.command import QUICK_SEARCH_SECONDS
    from quindle_sim.best import search as best_plans
    from quindle_sim.best.amounts import DEFAULT_MAX_STEPS, Amounts
    from quindle_sim.best.finding import QUICK_PREFIXES, BestFinding
    from quindle_sim.console.progress import Progress

    chips, table_limit = stand_in_table()
    amounts = Amounts(1, BALANCE, GOAL, MAX_LOSS, table_limit, tuple(chips))
    finding = BestFinding(
        amounts, DEFAULT_MAX_STEPS, best_plans.default_max_stake(*amounts.engine_arguments), 1
    )
    finding.run_search(
        Progress(io.StringIO()), time_limit=QUICK_SEARCH_SECONDS, prefixes=QUICK_PREFIXES
    )
    return searched(finding.search)


def live_plan(balance, goal, max_loss):
    from quindle_sim.exact import plans as odds

    plan = odds.live_plan(1, balance, goal, max_loss, STEEP)
    return {"text": f"{plan.goal_chance:.4%} over {plan.states:,} states"}


def live_plans_call(balance, goal, max_loss):
    import quindle_odds

    (row,) = quindle_odds.live_plans(1, balance, goal, max_loss, [STEEP], None)
    return {"text": f"{row[0]:.4%} over {row[4]:,} states"}


@dataclasses.dataclass(frozen=True)
class Row:
    label: str
    work: object  # () -> {"text", and for a search "proven" and "width"}
    most_estimates: float | None = None
    most_points: float | None = None  # of the interval, upper bound - best
    most_mb: float | None = None
    proven: bool = False  # must end proven
    once: bool = False  # seconds long: timed once
    long: bool = False  # may take its time limit of 60 s: timed once, left out by --quick


ROWS = {
    "ceiling-800": Row(
        "ceiling, 800 balances", lambda: ceiling(BALANCE, GOAL, MAX_LOSS), most_estimates=0.25
    ),
    "ceiling-8000": Row(
        "ceiling, 8,000 balances", lambda: ceiling(1000, 200, 600), most_estimates=20
    ),
    "search-readme": Row(
        "search 100/20/60, defaults",
        lambda: search(BALANCE, GOAL, MAX_LOSS),
        most_estimates=5,
        proven=True,
    ),
    "search-limit-15": Row(
        "search 100/30/50, table limit 15",
        lambda: search(100, 30, 50, table_limit=15),
        most_estimates=100,
        proven=True,
    ),
    "search-100-units": Row(
        "search 100/50/100, 60 s", lambda: search(100, 50, 100), most_points=0.1, long=True
    ),
    "search-1000": Row(
        "search 1000/200/600, 60 s", lambda: search(1000, 200, 600), most_points=0.1, long=True
    ),
    "search-100-steps": Row(
        "search 100/20/60, 100 steps",
        lambda: search(BALANCE, GOAL, MAX_LOSS, max_steps=100),
        most_mb=500,
        proven=True,
    ),
    "analyse-search": Row("analyse's search", analyse_search, most_estimates=5, proven=True),
    "plan-2000": Row(
        "live plan 1,3,...,729 at 2,000", lambda: live_plan(2000, 400, 2000), most_estimates=10
    ),
    "plan-10000": Row(
        "live_plans 1,3,...,729 at 10,000",
        lambda: live_plans_call(10_000, 2000, 10_000),
        most_estimates=30,
        once=True,
    ),
}


def run_row(name, repeat):
    """In the child: the row's figures and its best time, one JSON line."""
    row = ROWS[name]
    seconds, figures = best_time(row.work, 1 if row.once or row.long else repeat)
    print(json.dumps(dict(figures, seconds=seconds)))


def in_child(name, repeat):
    """(figures, peak MB) of the row run in a process of its own."""
    command = [sys.executable, os.path.abspath(__file__), "--row", name, "--repeat", str(repeat)]
    child = subprocess.Popen(command, stdout=subprocess.PIPE)
    output = child.stdout.read()
    _, status, usage = os.wait4(child.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"row {name} ended with status {os.waitstatus_to_exitcode(status)}")
    return json.loads(output), usage.ru_maxrss / 1024  # Linux gives kilobytes


def misses(row, ratio, figures, peak):
    return [
        what
        for what, missed in (
            ("time", row.most_estimates is not None and ratio > row.most_estimates),
            ("interval", row.most_points is not None and figures["width"] > row.most_points),
            ("memory", row.most_mb is not None and peak > row.most_mb),
            ("not proven", row.proven and not figures["proven"]),
        )
        if missed
    ]


def target_text(row):
    parts = [
        f"<= {row.most_estimates:g}" if row.most_estimates is not None else "",
        f"width <= {row.most_points:g} pts" if row.most_points is not None else "",
        f"<= {row.most_mb:g} MB" if row.most_mb is not None else "",
        "proven" if row.proven else "",
    ]
    return ", ".join(part for part in parts if part)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=5, help="best of N timings")
    parser.add_argument("--quick", action="store_true", help="leave out the two searches of 60 s")
    parser.add_argument("--row", choices=sorted(ROWS), help=argparse.SUPPRESS)
    options = parser.parse_args()
    if options.row:
        run_row(options.row, options.repeat)
        return

    estimate, percentage = one_estimate(options.repeat)
    print(
        f"estimate: Quindle_Percentage(1, {BALANCE}, {GOAL}, {MAX_LOSS}, None, True) = "
        f"{percentage:.2f} % in {estimate * 1e3:.1f} ms\n"
    )
    print(
        f"  {'row':<34}{'estimates':>10}{'seconds':>9}{'proven':>8}{'width pts':>10}"
        f"{'peak MB':>9}   target"
    )
    missed = []
    for name, row in ROWS.items():
        if options.quick and row.long:
            continue
        figures, peak = in_child(name, options.repeat)
        ratio = figures["seconds"] / estimate
        proven = "" if "proven" not in figures else ("yes" if figures["proven"] else "no")
        width = f"{figures['width']:.4f}" if "width" in figures else ""
        missing = misses(row, ratio, figures, peak)
        missed += [f"{row.label}: {what}" for what in missing]
        print(
            f"  {row.label:<34}{ratio:>10.3f}{figures['seconds']:>9.3f}{proven:>8}"
            f"{width:>10}{peak:>9.0f}   {target_text(row)}"
            f"{'  MISSED' if missing else ''}"
        )
        print(f"      {figures['text']}")
    print("\nevery target met" if not missed else "\nmissed: " + "; ".join(missed))


if __name__ == "__main__":
    main()
