"""Benchmark of the analysis: Quindle_Percentage and Quindle_Optimal_Base_Unit
against the bare cost of drawing their spins (the floor) and against the same
functions written in plain Python, on identical spin sequences.

    PYTHONPATH=<build dir> python bench/analysis.py [--repeat N] [--quick]

Spin sources: a C-level one, iter(precomputed list).__next__, and a Python
one, `def spin_wheel(): return random.randrange(37)` with a fixed seed.
Per case it prints module/floor, python/module and the peak memory that one
module call allocates; then the traced memory over repeated estimates.
"""

import argparse
import collections
import contextlib
import io
import itertools
import os
import random
import sys
import time
import tracemalloc

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [os.path.join(ROOT, "quindle_sim", "host"), os.path.join(ROOT, "tests")]

import Quindle  # noqa: E402
from support import analysis_reference as reference  # noqa: E402
from support.c_level import chips_table  # noqa: E402
from support.wheels import spin_module  # noqa: E402

# ---- the plain-Python version (what a user would otherwise run) ------------


class PlainPython:
    """The functions in plain Python (tests/support/analysis_reference.py), called
    as the module's are, through their own Oddsmill and Velmora."""

    Oddsmill = None  # set per measurement, as Quindle.Oddsmill is
    Velmora = None

    def Quindle_Percentage(self, base_unit, initial_balance, goal, max_loss, unused, quiet):
        if not quiet:
            print("Please wait while calculating the probability ...")
        return reference.percentage(
            base_unit, initial_balance, goal, max_loss, self.Oddsmill.spin_wheel
        )

    def Quindle_Optimal_Base_Unit(
        self, casino, table, currency, initial_balance, goal, max_loss, unused
    ):
        print("Please wait while calculating the optimal base unit ...")
        return reference.optimal_base_unit(
            initial_balance,
            goal,
            max_loss,
            self.Velmora.get_base_units(casino, table, currency),
            self.Oddsmill.spin_wheel,
        )


PLAIN = PlainPython()

# ---- spin sources ------------------------------------------------------------


class CLevelSource:
    """iter(precomputed list).__next__: the wheel costs next to nothing."""

    name = "C-level iter(list).__next__"

    def __init__(self, python_source, length):
        spin_wheel = python_source.fresh()
        self.spins = [spin_wheel() for _ in range(length)]

    def fresh(self):
        return iter(self.spins).__next__


class PythonSource:
    """A plain function, as a host would write it."""

    name = "Python random.randrange(37)"

    def __init__(self, seed):
        self.seed = seed

    def fresh(self):
        random.seed(self.seed)

        def spin_wheel():
            return random.randrange(37)

        return spin_wheel


def floor_time(spin_wheel, n):
    start = time.perf_counter()
    collections.deque(itertools.starmap(spin_wheel, itertools.repeat((), n)), maxlen=0)
    return time.perf_counter() - start


def count_spins(source, call, namespace=Quindle):
    """Spins that `call` draws from `source`, counted by a wrapper around it
    (untimed: the wrapper costs more than the draw)."""
    counter = itertools.count()
    spin_wheel = source.fresh()

    def counting():
        next(counter)
        return spin_wheel()

    namespace.Oddsmill = spin_module(counting)
    with contextlib.redirect_stdout(io.StringIO()):
        call(namespace)
    return next(counter)


def timed(source, namespace, call):
    spin_wheel = source.fresh()
    namespace.Oddsmill = spin_module(spin_wheel)
    with contextlib.redirect_stdout(io.StringIO()):
        start = time.perf_counter()
        result = call(namespace)
        elapsed = time.perf_counter() - start
    return elapsed, result


def peak_bytes(source, call):
    Quindle.Oddsmill = spin_module(source.fresh())
    tracemalloc.start()
    try:
        with contextlib.redirect_stdout(io.StringIO()):
            call(Quindle)
        return tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()


def measure(label, source, call, repeat):
    """Best-of-`repeat` times of the floor, the module and plain Python."""
    spins = count_spins(source, call)
    plain_spins = count_spins(source, call, PLAIN)
    module_runs = [timed(source, Quindle, call) for _ in range(repeat)]
    plain_runs = [timed(source, PLAIN, call) for _ in range(max(1, repeat // 2))]
    results = {r[1] for r in module_runs} | {r[1] for r in plain_runs}
    if len(results) != 1 or spins != plain_spins:
        raise SystemExit(
            f"{label}: module and plain Python differ: results {results}, "
            f"spins {spins} and {plain_spins}"
        )
    floor = min(floor_time(source.fresh(), spins) for _ in range(repeat))
    module = min(r[0] for r in module_runs)
    plain = min(r[0] for r in plain_runs)
    peak = peak_bytes(source, call)
    print(
        f"  {label:<34} {spins:>9} spins  floor {floor * 1e3:8.1f} ms  module "
        f"{module * 1e3:8.1f} ms  python {plain * 1e3:9.1f} ms  module/floor "
        f"{module / floor:5.2f}  python/module {plain / module:6.1f}  "
        f"peak {peak / 1024:6.1f} KiB  result {results.pop()}"
    )
    return module / floor, plain / module


AMOUNTS = {
    "int": (1, 100, 20, 60),
    "float": (0.5, 100.25, 10.5, 30.75),
    "mixed": (1, 100.5, 20, 60.25),
}
CHIPS = {
    "int": [1, 2, 5, 10, 25],
    "float": [0.1, 0.25, 0.5, 1.0, 2.5],
    "mixed": [0.5, 1, 2.5, 5, 25],
}


def percentage_call(amounts):
    return lambda ns: ns.Quindle_Percentage(*amounts, None, True)


def optimal_call(amounts, chips):
    velmora = chips_table(chips)

    def call(ns):
        ns.Velmora = velmora
        return ns.Quindle_Optimal_Base_Unit("Casino", "Table", "EUR", *amounts[1:], None)

    return call


def memory_over_repeated_estimates(count):
    source = PythonSource(5)
    Quindle.Oddsmill = spin_module(source.fresh())
    tracemalloc.start()
    try:
        readings = []
        for _ in range(count):
            Quindle.Quindle_Percentage(*AMOUNTS["float"], None, True)
            readings.append(tracemalloc.get_traced_memory()[0])
    finally:
        tracemalloc.stop()
    print(f"traced memory after each of {count} estimates (bytes): {readings}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=5, help="best of N timings")
    parser.add_argument("--quick", action="store_true", help="Quindle_Percentage only")
    options = parser.parse_args()

    saved = Quindle.Oddsmill, Quindle.Velmora
    ratios = {}
    try:
        for kind, amounts in AMOUNTS.items():
            calls = [("Quindle_Percentage", percentage_call(amounts))]
            if not options.quick:
                calls.append(("Quindle_Optimal_Base_Unit", optimal_call(amounts, CHIPS[kind])))
            for function, call in calls:
                print(f"{function}, {kind} amounts {amounts}:")
                python_source = PythonSource(seed=7)
                # the C-level list holds exactly the spins the call draws from it
                c_source = CLevelSource(python_source, count_spins(python_source, call))
                for source in (c_source, python_source):
                    ratios[(function, kind, source.name)] = measure(
                        source.name, source, call, options.repeat
                    )
        memory_over_repeated_estimates(8)
    finally:
        Quindle.Oddsmill, Quindle.Velmora = saved

    print(
        "\ntargets: C-level module/floor <= 4; python/module >= 5 (int), >= 10 (float); "
        "Python source module/floor <= 1.15"
    )
    for (function, kind, source), (over_floor, speedup) in ratios.items():
        print(
            f"  {function:<26} {kind:<6} {source:<30} module/floor {over_floor:5.2f}  "
            f"python/module {speedup:6.1f}"
        )


if __name__ == "__main__":
    main()
