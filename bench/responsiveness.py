"""The host's main thread while a worker thread runs the module's long loops.

    PYTHONPATH=<build dir> python bench/responsiveness.py [--seconds S] [--interrupts N]
                                                          [--quick]

The main thread sleeps 5 ms at a time and records the gaps between its
wake-ups: first alone (the idle rate), then while a worker thread runs each
function over and over, with a Python spin source and a C-level one (or with
a host made of C callables). A loop that starves the main thread shows as a
worst gap far above 5 ms and few wake-ups. Then the Ctrl+C delay: the time
from a simulated Ctrl+C (_thread.interrupt_main, from a timer thread) to the
KeyboardInterrupt out of each loop running on the main thread. Each
measurement runs in a process of its own, killed when a starved main thread
cannot end it.

Plain standard library, the modules and the plain helpers of tests/support
(shared with tests/test_thread_turns.py and the interrupt tests), so it runs
under the Windows CPython as it does on Linux.
"""

import _thread
import argparse
import os
import subprocess
import sys
import threading
import time
import types

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [os.path.join(ROOT, "quindle_sim", "host"), os.path.join(ROOT, "tests")]

import Quindle  # noqa: E402
from support import c_level  # noqa: E402
from support.wakeups import SLEEP as MAIN_SLEEP, watch  # noqa: E402
from support.wheels import c_level_wheel, python_wheel, spin_source  # noqa: E402

GRACE = 10.0  # seconds a measurement may overrun before its process is killed
MARKER = "\nmeasured:"
STOPPED = types.SimpleNamespace()  # a host without operations: the next host call fails

# ---- spin sources ------------------------------------------------------------

SOURCES = {
    "Python random.randrange(37)": lambda: python_wheel(seed=7),
    "C-level itertools.cycle": lambda: c_level_wheel(seed=7, length=10007),
}


# ---- the worker's calls ------------------------------------------------------
# Each case binds what its call needs and names the global whose replacement
# by STOPPED ends the call at its next host call.


def plain_python(spin_wheel):
    Quindle.Oddsmill = spin_source(spin_wheel)

    def spins():
        for _ in range(100000):
            Quindle.Oddsmill.spin_wheel()

    return "Oddsmill", spins


def estimate(spin_wheel):
    Quindle.Oddsmill = spin_source(spin_wheel)
    return "Oddsmill", lambda: Quindle.Quindle_Percentage(1, 100, 20, 60, None, True)


def long_estimate(spin_wheel):
    # Seconds per call even with the C-level source: no Python code between calls.
    Quindle.Oddsmill = spin_source(spin_wheel)
    return "Oddsmill", lambda: Quindle.Quindle_Percentage(
        1, 10**5, 2 * 10**4, 6 * 10**4, None, True
    )


def chip_search(spin_wheel):
    Quindle.Oddsmill = spin_source(spin_wheel)
    Quindle.Velmora = c_level.chips_table([1, 2, 5, 10])
    return "Oddsmill", lambda: Quindle.Quindle_Optimal_Base_Unit(
        "Casino", "Table", "EUR", 100, 20, 60, None
    )


def simulated_run(spin_wheel):
    Quindle.Oddsmill = spin_source(spin_wheel)
    # One run of seconds: a goal of 10**8 base units, a loss limit out of reach.
    return "Oddsmill", lambda: Quindle.Quindle_Simulator(1, 10**12, 10**8, 10**12)


def stake_us_scan(_):
    Quindle.Velmora = c_level.scan_table()  # at Stake_us only its C callables run
    return "Velmora", lambda: Quindle.scan_n_numbers(
        "Stake_us", "table", "EUR", 10.0, 10.0, "v1", 2, 1, [5], False
    )


def live_run_without_bets(_):
    Quindle.Velmora = c_level.closed_table()
    Quindle.time = c_level.C_TIME
    return "Velmora", lambda: Quindle.Quindle_Strategy(
        "Casino", "table", "EUR", 1.0, 100.0, 5.0, 50.0, [1, 0, [1]], "to@example.org", "v1", False
    )


CASES = [
    ("plain Python loop of spins (for comparison)", plain_python, SOURCES),
    ("Quindle_Percentage(1, 100, 20, 60, None, True)", estimate, SOURCES),
    ("Quindle_Percentage(1, 10**5, 2*10**4, 6*10**4, ...)", long_estimate, SOURCES),
    ("Quindle_Optimal_Base_Unit(..., 100, 20, 60, None)", chip_search, SOURCES),
    ("Quindle_Simulator(1, 10**12, 10**8, 10**12)", simulated_run, SOURCES),
    ("scan_n_numbers at Stake_us, nothing changes", stake_us_scan, {"C-level host": None}),
    ("Quindle_Strategy, table never takes bets", live_run_without_bets, {"C-level host": None}),
]


class bound_globals:
    """Puts back the module globals that a case replaces."""

    NAMES = ("Oddsmill", "Velmora", "time")

    def __enter__(self):
        self.saved = {name: getattr(Quindle, name) for name in self.NAMES}

    def __exit__(self, *exc):
        for name, value in self.saved.items():
            setattr(Quindle, name, value)


# ---- measurements ------------------------------------------------------------


def watch_beside(case, source, seconds):
    """watch() while a worker thread runs the case's call over and over."""
    with bound_globals():
        stop_name, call = case(source() if source else None)
        stop = threading.Event()
        started = threading.Event()

        def work():
            started.set()
            while not stop.is_set():
                try:
                    call()
                except AttributeError:
                    if not stop.is_set():
                        raise

        worker = threading.Thread(target=work, daemon=True)

        def start_worker():
            worker.start()
            started.wait()

        try:
            return watch(seconds, start_worker)[:2]
        finally:
            stop.set()
            setattr(Quindle, stop_name, STOPPED)
            worker.join()


def interrupt_delay(case, source, after=0.3):
    """Seconds from a simulated Ctrl+C to the KeyboardInterrupt out of the call,
    which runs on the main thread."""
    with bound_globals():
        _, call = case(source() if source else None)
        fired = []

        def fire():
            fired.append(time.perf_counter())
            _thread.interrupt_main()

        timer = threading.Timer(after, fire)
        timer.start()
        try:
            while True:
                call()
        except KeyboardInterrupt:
            caught = time.perf_counter()
        finally:
            timer.cancel()
        return caught - fired[0]


def run_alone(*arguments, timeout):
    """One measurement in a fresh process: the number it prints, or None when
    it had not finished after `timeout` seconds (a starved main thread cannot
    even end its own watch) and was killed."""
    try:
        done = subprocess.run(
            [sys.executable, os.path.abspath(__file__), *map(str, arguments)],
            capture_output=True,
            text=True,
            timeout=timeout,
            check=True,
        )
    except subprocess.TimeoutExpired:
        return None
    # After the marker: the chip search prints notices, one maybe cut short
    # by the interrupt.
    return [float(word) for word in done.stdout.rpartition(MARKER)[2].split()]


def measure_one(kind, case_index, source_name, seconds):
    _, case, sources = CASES[case_index]
    source = sources[source_name]
    if kind == "watch":
        print(MARKER, *watch_beside(case, source, seconds))
    else:
        print(MARKER, interrupt_delay(case, source))


def main():
    if len(sys.argv) > 1 and sys.argv[1] in ("watch", "interrupt"):
        kind, case_index, source_name, seconds = sys.argv[1:]
        measure_one(kind, int(case_index), source_name, float(seconds))
        return
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seconds", type=float, default=1.5, help="length of each watch")
    parser.add_argument(
        "--interrupts", type=int, default=3, help="simulated Ctrl+C per loop (the worst is printed)"
    )
    parser.add_argument(
        "--quick", action="store_true", help="plain Python and Quindle_Percentage only"
    )
    options = parser.parse_args()
    seconds = options.seconds
    cases = list(enumerate(CASES))[: 2 if options.quick else None]
    limit = seconds + GRACE

    worst, wakeups, _ = watch(seconds)
    print(
        f"idle main thread (sleeps {MAIN_SLEEP * 1e3:.0f} ms): worst gap "
        f"{worst * 1e3:.1f} ms, {wakeups} wake-ups in {seconds:g} s"
    )
    print(
        f"\n{'worker runs':<52} {'spin source':<28} {'worst gap':>10} "
        f"{'wake-ups in ' + format(seconds, 'g') + ' s':>18}"
    )
    for index, (label, _, sources) in cases:
        for source_name in sources:
            measured = run_alone("watch", index, source_name, seconds, timeout=limit)
            shown = (
                f"{measured[0] * 1e3:>7.1f} ms {int(measured[1]):>18}"
                if measured
                else f"{'still starved after ' + format(limit, 'g') + ' s':>29}"
            )
            print(f"{label:<52} {source_name:<28} {shown}", flush=True)

    if options.interrupts < 1:
        return
    print(
        f"\n{'Ctrl+C during':<52} {'spin source':<28} "
        f"{'worst of ' + str(options.interrupts) + ' delays':>22}"
    )
    for index, (label, _, sources) in cases:
        for source_name in sources:
            delays = [
                run_alone("interrupt", index, source_name, seconds, timeout=GRACE)
                for _ in range(options.interrupts)
            ]
            shown = (
                f"{max(d[0] for d in delays) * 1e3:>19.2f} ms"
                if all(delays)
                else f"{'no end in ' + format(GRACE, 'g') + ' s':>22}"
            )
            print(f"{label:<52} {source_name:<28} {shown}", flush=True)


if __name__ == "__main__":
    main()
