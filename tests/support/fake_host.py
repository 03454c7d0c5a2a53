"""The fake host: one object that stands in for Velmora, Oddsmill and the chart
module Plotvane, for every test that scripts or records the host's answers.

An operation answers with the next entry of its script, `answers[name]`, and
once that is used up with its default (DEFAULTS, updated by `defaults`, which
may add operations: a test that replaces one of the module's own functions,
such as scan_n_numbers, lets the host answer and log it too). An entry is
  - DEFAULT: the default answer;
  - an exception, class or instance: raised;
  - a callable: called with the operation's arguments, for the answer;
  - anything else: the answer itself.
Every call is logged as (name, *arguments[, keywords]), lists copied as they
were at the call (the module goes on appending to its own), or as (name,) alone
with `log_arguments=False`, which leaves the module's objects and their
reference counts alone (and allocates little, for a leak check). Every answer is
kept in `issued`, so a test can check that the module let go of all of them
(`assert_answers_released`). With a `budget`, every operation raises
HostExhausted once that many calls were answered, so even a wait without an end
of its own stops.
"""

import collections
import contextlib
import gc
import sys

import pytest

import Quindle

# The module globals the fake host stands in for.
HOST_GLOBALS = ("Velmora", "Oddsmill", "Plotvane")


class HostError(Exception):
    """An error raised by a host operation itself (a script's way to end a call)."""


class HostExhausted(Exception):
    """The host's call budget is used up."""


# What the same Python code would raise on odd host answers or callers' sequences, and the
# host's own: an ending of the modules' calls that is no crash.
ORDINARY_ERRORS = (
    HostError,
    HostExhausted,
    TypeError,
    ValueError,
    IndexError,
    KeyError,
    AttributeError,
    RuntimeError,
    OverflowError,
    ZeroDivisionError,
)


DEFAULT = object()


def more_than_scripted(*args, **kwargs):
    raise AssertionError("the module called this operation more often than scripted")


def _chips(casino, table, currency, stake, version):
    # Whole units above 1 as 1-chips, anything else as one chip of the stake.
    if stake == int(stake) and stake > 1:
        return {1: int(stake)}
    return {stake: 1}


# Sound answers, each built fresh (a constant would be referenced from here,
# and the reference counts of what the host handed out would say nothing).
DEFAULTS = {
    # Velmora
    "result_check": lambda casino, table, place: 20,
    "can_I_bet": lambda casino, table: True,
    "bet_time_closed": lambda casino, table: True,
    "is_there_a_difference": lambda casino, table: True,
    "save_last_results": lambda casino, table: None,
    "get_base_units": lambda casino, table, currency: [1, 2, 5],
    "click_at_base_unit": lambda *args: None,
    "click_on_twelve": lambda casino, table, dozen: None,
    "click_on_column": lambda casino, table, column: None,
    "click_on_black": lambda casino, table: None,
    "click_at_undo": lambda casino, table, balance, initial_balance: None,
    "find_best_combination": _chips,
    "max_bets": lambda casino, table: [1, 2, 3, 4, 6, 500, 1000],
    "is_light": lambda casino, table: False,
    "mute": lambda casino, table: None,
    "speak_message": lambda: None,
    "format_time": lambda seconds: f"{seconds} s",
    "save_balance": lambda values: None,
    "save_data": lambda record: None,
    "send_email": lambda *args, **kwargs: None,
    # Oddsmill
    "spin_wheel": lambda: 5,
    # the chart: Plotvane's answer is ignored (a Chart is made), then its operations
    "Plotvane": lambda *args: None,
    "update_graph": lambda *args: None,
    "keep_alive": lambda: None,
    "run": lambda: None,
}


def after(count, then=HostError):
    """A script: `count` default answers, then `then`."""
    return [DEFAULT] * count + [then]


def _snapshot(value):
    return list(value) if isinstance(value, list) else value


class FakeHost:
    def __init__(self, answers=None, *, defaults=None, budget=None, log_arguments=True):
        self.answers = collections.defaultdict(list)
        for name, script in (answers or {}).items():
            self.answers[name] = list(script)
        self.defaults = {**DEFAULTS, **(defaults or {})}
        self.budget = budget
        self.log_arguments = log_arguments
        self.answered = 0
        self.log = []
        self.issued = []

    def __getattr__(self, name):
        if name.startswith("__") or name not in self.__dict__.get("defaults", ()):
            raise AttributeError(f"the fake host has no operation {name!r}")

        def operation(*args, **kwargs):
            return self.answer(name, args, kwargs)

        return operation

    def answer(self, name, args, kwargs=None):
        if self.budget is not None and self.answered >= self.budget:
            raise HostExhausted(f"{name} after {self.budget} calls")
        self.answered += 1
        if not self.log_arguments:
            self.log.append((name,))
        else:
            entry = (name, *map(_snapshot, args))
            self.log.append(entry + (kwargs,) if kwargs else entry)
        script = self.answers.get(name)
        given = script.pop(0) if script else self.defaults[name]
        if given is DEFAULT:
            given = self.defaults[name]
        if isinstance(given, BaseException):
            raise given
        if isinstance(given, type) and issubclass(given, BaseException):
            raise given(f"{name} failed")
        value = given(*args, **(kwargs or {})) if callable(given) else given
        self.issued.append(value)
        return value

    def Plotvane(self, *args):
        """The chart class of the chart module."""
        self.answer("Plotvane", args)
        return Chart(self)

    def install(self, clock):
        """Makes this host Quindle's Velmora, Oddsmill and Plotvane and `clock`
        its time, directly: the caller puts the module's own back (conftest's
        fake_host fixture does)."""
        for name in HOST_GLOBALS:
            setattr(Quindle, name, self)
        Quindle.time = clock
        self.clock = clock
        return self

    def names(self):
        return [entry[0] for entry in self.log]

    def calls(self, name):
        """The arguments of each call of `name`, in order."""
        return [entry[1:] for entry in self.log if entry[0] == name]

    def count(self, name):
        return self.names().count(name)

    def clear(self):
        """Forgets the calls and the answers (not the scripts)."""
        self.log.clear()
        self.issued.clear()
        self.answered = 0


class Chart:
    """A chart object whose operations answer through the host."""

    def __init__(self, host):
        self.host = host

    def update_graph(self, *args):
        return self.host.answer("update_graph", args)

    def keep_alive(self):
        return self.host.answer("keep_alive", ())

    def run(self):
        return self.host.answer("run", ())


class TableClosed(Exception):
    """Raised by a Table once its scripted spins are used up."""


class Table:
    """A table for the fake host's result_check and bet_time_closed: `history`
    holds its results, oldest first (place 1 is the last one). Each close lands
    the next of `spins` (None: no new result); when none are left it raises
    TableClosed, so a pass that the test did not expect ends the call."""

    def __init__(self, history, spins=()):
        self.history = list(history)
        self.spins = list(spins)

    def result_check(self, casino, table, place):
        return self.history[-place]

    def bet_time_closed(self, casino, table):
        if not self.spins:
            raise TableClosed
        spin = self.spins.pop(0)
        if spin is not None:
            self.history.append(spin)
        return False  # only paces the pass


class NoHost:
    """A host the module must not ask anything: any look-up fails the test."""

    def __getattr__(self, name):
        raise AssertionError(f"the host was asked for {name}")


@contextlib.contextmanager
def bound(name, value):
    """Quindle's global `name` is `value` inside the block, what it was after it."""
    with pytest.MonkeyPatch.context() as patch:
        patch.setattr(Quindle, name, value)
        yield value


_IMMORTAL = 1 << 29  # 3.12 immortal objects report a huge count


def assert_answers_released(host, *, kept=()):
    """Every object the host handed out is referenced only by `host.issued`
    (and by the containers in `kept`, which the test still holds)."""
    assert not host.log_arguments, "a log of arguments holds references of its own"
    gc.collect()
    holders = {}
    for value in host.issued:
        holders[id(value)] = holders.get(id(value), 0) + 1
    for container in kept:
        for value in container:
            if id(value) in holders:
                holders[id(value)] += 1
    leaked = []
    for value in {id(v): v for v in host.issued}.values():
        count = sys.getrefcount(value)
        if count >= _IMMORTAL:
            continue
        # getrefcount's own argument, the loop's `value` and the dict above.
        expected = holders[id(value)] + 3
        if count != expected:
            leaked.append((type(value).__name__, repr(value)[:40], count - expected))
    assert not leaked, f"host answers still referenced: {leaked}"
