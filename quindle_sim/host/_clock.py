"""Time at the stand-in's table: the scaled clock and the pace of a table's rounds.

A real table runs its rounds by itself: a betting window, the spin, the result
on screen, then the next window. The stand-in keeps that pace only when it is
asked: `can_I_bet` waits until the window opens, `bet_time_closed` until it
closes and the ball has landed. Every wait goes through one clock object, the
same one the strategy is given as its `time`, so a run lasts as long in
simulated time as it would at a real table. Nothing here draws or decides a
number: the wheel draws in the order of the closes, so a seeded run gives the
same spins and result at any speed.
"""

from __future__ import annotations

import math
import numbers
import time as _time
from typing import NamedTuple


class ScaledClock:
    """A stand-in for the `time` module as the strategy uses it: time() and sleep().

    Simulated time starts at `start` (default: now) and moves on only by what is
    slept, so a run takes the same simulated time at any speed and however busy
    the machine is. sleep(s) also waits s / `factor` real seconds; with factor =
    math.inf it does not wait at all.

    `sleeps_done` counts the sleeps that returned; one cut short by an exception
    (Ctrl+C) does not count, so a caller can tell where an interrupted run stood.
    """

    def __init__(self, factor: float = 10.0, start: float | None = None):
        if isinstance(factor, bool) or not isinstance(factor, numbers.Real) or not factor > 0:
            raise ValueError(f"factor must be a number above 0, got {factor!r}")
        self.factor = float(factor)
        self._start = _time.time() if start is None else float(start)
        self.slept = 0.0
        self.sleeps_done = 0

    def time(self) -> float:
        return self._start + self.slept

    def sleep(self, seconds) -> None:
        if seconds < 0:
            raise ValueError("sleep length must be non-negative")
        if not math.isinf(self.factor) and seconds > 0:
            began = _time.monotonic()
            try:
                _time.sleep(seconds / self.factor)
            except BaseException:
                self.slept += min(seconds, (_time.monotonic() - began) * self.factor)
                raise
        self.slept += seconds
        self.sleeps_done += 1  # last, with no call in between: a sleep cut short never counts


class Timing(NamedTuple):
    """Seconds of simulated time per round: about 40 s, as at a live-dealer table."""

    betting: float = 15.0  # the window in which chips can be placed
    spin: float = 20.0  # from the close of betting until the ball lands
    result: float = 5.0  # the result on screen before the next window opens


class Pace:
    """When one table's betting window and result display end, on the clock.

    A new table opens its first window at once. `window_opens` waits out the
    result display, `window_closes` the rest of the window, `ball_spins` the
    spin; the result display starts when the ball has landed.
    """

    def __init__(self, timing: Timing, clock):
        self.timing, self.clock = timing, clock
        self.window_ends = None
        self.display_ends = clock.time()

    def _wait_until(self, moment: float) -> None:
        delay = moment - self.clock.time()
        if delay > 0:
            self.clock.sleep(delay)

    def window_opens(self) -> None:
        self._wait_until(self.display_ends)
        self.window_ends = self.clock.time() + self.timing.betting

    def window_closes(self) -> None:
        if self.window_ends is not None:
            self._wait_until(self.window_ends)
        self.window_ends = None

    def ball_spins(self) -> None:
        if self.timing.spin:
            self.clock.sleep(self.timing.spin)
        self.display_ends = self.clock.time() + self.timing.result


class NoPace:
    """For a table used without a clock: every step happens at once."""

    def window_opens(self) -> None:
        pass

    window_closes = ball_spins = window_opens


def check_timing(value) -> Timing:
    values = tuple(value)
    if len(values) != 3:
        raise ValueError(f"timing needs 3 values (betting, spin, result), got {len(values)}")
    for name, v in zip(Timing._fields, values):
        if isinstance(v, bool) or not isinstance(v, numbers.Real) or not 0 <= v < math.inf:
            raise ValueError(f"timing: {name} must be a number of seconds, 0 or more, got {v!r}")
    return Timing(*(float(v) for v in values))


def check_clock(value):
    if not (callable(getattr(value, "time", None)) and callable(getattr(value, "sleep", None))):
        raise TypeError(f"clock must have time() and sleep(), not {type(value).__name__}")
    return value
