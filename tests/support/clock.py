"""The fake clock: `time` for the module, on virtual seconds, and a frozen
`datetime` for the date it writes."""

import datetime


class FakeClock:
    """Seconds that only sleeps (and scripted jumps) move; a sleep takes no time.

    Each sleep is logged as ("sleep", seconds) in `log`, which may be the fake
    host's, so that a test reads sleeps and host calls in one order. `jumps` are
    added to the clock at successive time() calls; `on_sleep(n)` runs at the
    n-th sleep.
    """

    def __init__(self, now=1000.0, log=None):
        self.now = now
        self.log = [] if log is None else log
        self.jumps = []
        self.on_sleep = None
        self.slept = 0

    @property
    def sleeps(self):
        return [entry[1] for entry in self.log if entry[0] == "sleep"]

    def time(self):
        if self.jumps:
            self.now += self.jumps.pop(0)
        return self.now

    def sleep(self, seconds):
        self.log.append(("sleep", seconds))
        self.now += seconds
        self.slept += 1
        if self.on_sleep is not None:
            self.on_sleep(self.slept)


def frozen_datetime(moment):
    """A datetime class whose now() is always `moment`."""

    class Frozen(datetime.datetime):
        @classmethod
        def now(cls, tz=None):
            return moment

    return Frozen
