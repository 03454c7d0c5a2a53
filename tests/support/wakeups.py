"""The wake-ups of a thread that sleeps 5 ms at a time, as a GUI's main loop does
to keep its window alive: shared by tests/test_thread_turns.py and
bench/responsiveness.py."""

import time

SLEEP = 0.005


def watch(seconds, first=lambda: None):
    """Sleeps SLEEP at a time for `seconds`, counted from before it calls
    `first()` (which may be kept waiting for the lock): the worst gap between
    wake-ups, the number of wake-ups and the seconds watched."""
    worst = 0.0
    wakeups = 0
    start = last = time.perf_counter()
    first()
    while last - start < seconds:
        time.sleep(SLEEP)
        now = time.perf_counter()
        worst = max(worst, now - last)
        last = now
        wakeups += 1
    return worst, wakeups, last - start
