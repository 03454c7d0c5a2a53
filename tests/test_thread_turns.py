"""An estimate on a worker thread leaves the host's main thread its turns.

The suite's one check on time: a starved thread is a fault, not a speed. Its
margin is wide (a tenth of the idle rate; beside plain Python code the main
thread keeps about half of it) and the idle rate is measured in the same test,
so a loaded machine slows both alike.
"""

import threading
import types

import pytest

import Quindle
from support.fake_host import bound
from support.wakeups import watch
from support.wheels import c_level_wheel, python_wheel, spin_source

WATCH = 1.0
# Far longer than WATCH with either source; the test ends it.
LONG_ESTIMATE = (1, 10**5, 2 * 10**4, 6 * 10**4, None, True)
WHEELS = {
    "python": lambda: python_wheel(seed=3),
    "c-level": lambda: c_level_wheel(seed=3, length=1009),
}


def wake_up_rate(seconds, first=lambda: None):
    """Wake-ups per second of a thread that sleeps 5 ms at a time, counted from
    before it calls `first()` (which may be kept waiting for the lock)."""
    _, wakeups, watched = watch(seconds, first)
    return wakeups / watched


@pytest.mark.parametrize("wheel", WHEELS.values(), ids=WHEELS)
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

    with bound("Oddsmill", spin_source(wheel())):
        worker = threading.Thread(target=estimate)

        def start_estimate():
            worker.start()
            started.wait()

        busy_rate = wake_up_rate(WATCH, start_estimate)
        Quindle.Oddsmill = types.SimpleNamespace()  # no spin_wheel: the next spin raises
        worker.join()
    assert busy_rate >= idle_rate / 10, (
        f"{busy_rate:.0f} wake-ups/s beside the estimate, {idle_rate:.0f}/s idle"
    )
    # Still running when the watch ended, so the watch saw only the estimate.
    assert isinstance(ended_by[0], AttributeError), ended_by
