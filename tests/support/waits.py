"""The module's long waits, each set up to last for ever, for the interrupt
tests: `python tests/support/waits.py <wait> [folder [thread]]` prints "ready",
enters the wait and prints "interrupted" when KeyboardInterrupt comes out of it.

The hosts inside the waits are support/c_level.py's, made of C callables where
they can be, so that only the module's own checkpoints can notice Ctrl+C or let
another thread run. With `thread`, the Ctrl+C comes from a thread of this
process (_thread.interrupt_main, as a host's own thread sends it), which needs
the wait to give that thread its turn; without, the test's process sends it.
"""

import _thread
import itertools
import os
import sys
import threading

TESTS_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [TESTS_DIR, os.path.join(os.path.dirname(TESTS_DIR), "quindle_sim", "host")]

import Quindle  # noqa: E402
from support import c_level  # noqa: E402


def strategy(number):
    return Quindle.Quindle_Strategy(
        "casino", "table", "EUR", 1.0, 100.0, 5.0, 50.0, number, "to@example.org", "v1", False
    )


def form(folder):
    # No form arrives; the real time module paces the polls.
    os.environ["APPDATA"] = folder
    os.makedirs(os.path.join(folder, "Ostrevan_Roulette"), exist_ok=True)
    open(os.path.join(folder, "Ostrevan_Roulette", "form_data.txt"), "w").close()
    Quindle.Velmora = None  # never reached
    return lambda: strategy(0)


def light(folder):
    Quindle.Velmora = c_level.light_table()
    Quindle.time = c_level.C_TIME
    return lambda: strategy([1, 0, [1]])


def no_bets(folder):
    Quindle.Velmora = c_level.closed_table()
    Quindle.time = c_level.C_TIME
    return lambda: strategy([1, 0, [1]])


def _scan(casino):
    Quindle.Velmora = c_level.scan_table()
    Quindle.time = c_level.C_TIME
    return lambda: Quindle.scan_n_numbers(
        casino, "table", "EUR", 10.0, 10.0, "v1", 2, 1, [5], False
    )


def scan(folder):
    return _scan("Casino")


def stake_us_scan(folder):
    return _scan("Stake_us")


def estimate(folder):
    # Every spin wins one unit, so a run to a goal of 100,000 takes 100,000 spins.
    Quindle.Oddsmill = c_level.winning_wheel()
    return lambda: Quindle.Quindle_Percentage(1.0, 100.0, 100000.0, 50.0, None, True)


def simulated_run(folder):
    Quindle.Oddsmill = c_level.winning_wheel()
    return lambda: Quindle.Quindle_Simulator(1.0, 100.0, 1e12, 50.0)


def base_unit_search(folder):
    Quindle.Oddsmill = c_level.winning_wheel()
    Quindle.Velmora = c_level.chips_table([1.0, 2.0])
    return lambda: Quindle.Quindle_Optimal_Base_Unit("c", "t", "EUR", 100.0, 100000.0, 50.0, None)


def search_over_unusable_chips(folder):
    # Chips of 0 are never estimated, so no Python code runs between them.
    Quindle.Velmora = c_level.chips_table(itertools.repeat(0))
    return lambda: Quindle.Quindle_Optimal_Base_Unit("c", "t", "EUR", 100.0, 20.0, 50.0, None)


WAITS = {
    f.__name__: f
    for f in (
        form,
        light,
        no_bets,
        scan,
        stake_us_scan,
        estimate,
        simulated_run,
        base_unit_search,
        search_over_unusable_chips,
    )
}

if __name__ == "__main__":
    call = WAITS[sys.argv[1]](sys.argv[2] if len(sys.argv) > 2 else "")
    from_thread = sys.argv[3:] == ["thread"]
    print("ready", flush=True)
    try:
        if from_thread:
            threading.Timer(0.3, _thread.interrupt_main).start()
        call()
    except KeyboardInterrupt:
        print("interrupted", flush=True)
        sys.exit(0)
    print("returned", flush=True)
    sys.exit(1)
