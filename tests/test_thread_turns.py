"""An estimate on a worker thread leaves the host's main thread its turns.

The suite's one check on time: a starved thread is a fault, not a speed. Its
margin is wide (a tenth of the idle rate; beside plain Python code the main
thread keeps about half of it) and the idle rate is measured in the same test,
so a loaded machine slows both alike.
"""
import itertools
import random
import threading
import time
import types

import pytest

import Quindle
from test_simulator import oddsmill

SLEEP = 0.005  # a GUI's main loop, waking to keep its window alive
WATCH = 1.0
# Far longer than WATCH with either source; the test ends it.
LONG_ESTIMATE = (1, 10**5, 2 * 10**4, 6 * 10**4, None, True)


def wake_up_rate(seconds, first=lambda: None):
    """Wake-ups per second of a thread that sleeps 5 ms at a time, counted from
    before it calls `first()` (which may be kept waiting for the lock)."""
    start = time.perf_counter()
    first()
    count = 0
    now = time.perf_counter()
    while now - start < seconds:
        time.sleep(SLEEP)
        now = time.perf_counter()
        count += 1
    return count / (now - start)


def python_wheel():
    rng = random.Random(3)

    def spin_wheel():
        return rng.randrange(37)
    return spin_wheel


def c_level_wheel():
    rng = random.Random(3)
    return itertools.cycle([rng.randrange(37) for _ in range(1009)]).__next__


@pytest.mark.parametrize("wheel", [python_wheel, c_level_wheel], ids=["python", "c-level"])
def test_main_thread_keeps_waking_during_an_estimate_on_a_worker(wheel):
    idle_rate = wake_up_rate(WATCH / 2)
    ended_by = []
    started = threading.Event()

    def estimate():
        started.set()
        try:
            ended_by.append(Quindle.Quindle_Percentage(*LONG_ESTIMATE))
        except Exception as error:
            ended_by.append(error)

    with oddsmill(types.SimpleNamespace(spin_wheel=wheel())):
        worker = threading.Thread(target=estimate)

        def start_estimate():
            worker.start()
            started.wait()
        busy_rate = wake_up_rate(WATCH, start_estimate)
        Quindle.Oddsmill = types.SimpleNamespace()  # no spin_wheel: the next spin raises
        worker.join()
    assert busy_rate >= idle_rate / 10, (
        f"{busy_rate:.0f} wake-ups/s beside the estimate, {idle_rate:.0f}/s idle")
    # Still running when the watch ended, so the watch saw only the estimate.
    assert isinstance(ended_by[0], AttributeError), ended_by
