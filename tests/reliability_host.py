"""A scripted host for the reliability tests: sound answers by default, any
answer a test scripts instead, and a call budget after which every operation
raises, so that even a wait without an end of its own stops.

The same object serves as `Velmora`, `Oddsmill` and the chart module
`Plotvane`; its chart objects answer through it too. Every object it hands
out is kept in `issued`, so a test can check afterwards that the module let
go of all of them (`assert_answers_released`).
"""
import gc
import sys
import types


class HostError(Exception):
    """An error raised by a host operation itself."""


class HostExhausted(Exception):
    """The host's call budget is used up."""


def _default_combination(casino, table, currency, stake, version):
    return {1: 1} if stake == 1 else {stake: 1}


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
    "find_best_combination": _default_combination,
    "max_bets": lambda casino, table: [1, 2, 3, 4, 5, 500],
    "is_light": lambda casino, table: False,
    "mute": lambda casino, table: None,
    "speak_message": lambda: None,
    "format_time": lambda seconds: f"{seconds} s",
    "save_balance": lambda values: None,
    "save_data": lambda record: None,
    "send_email": lambda *args, **kwargs: None,
    # Oddsmill
    "spin_wheel": lambda: 5,
    # the chart
    "Plotvane": lambda *args: None,  # the answer is ignored; a Chart is made
    "update_graph": lambda *args: None,
    "keep_alive": lambda: None,
    "run": lambda: None,
}


class Hostile:
    """An object without any protocol that would let it pass: every
    comparison, truth test, conversion and hash raises HostError."""

    def _refuse(self, *args):
        raise HostError("no protocol here")

    __eq__ = __ne__ = __lt__ = __le__ = __gt__ = __ge__ = _refuse
    __bool__ = __index__ = __int__ = __float__ = __hash__ = __len__ = _refuse
    __iter__ = __getitem__ = __contains__ = _refuse


def _raise(*args):
    raise HostError("the host failed")


# Hostile answers by kind; each builds a fresh object (no constants, so the
# reference counts of what the host handed out say something).
HOSTILE = {
    "none": lambda: None,
    "text": lambda: "".join(["thirty", "-", "seven"]),
    "float whole": lambda: float("20.0"),
    "float fraction": lambda: float("2.5"),
    "nan": lambda: float("nan"),
    "37": lambda: int("37"),
    "-1": lambda: int("-1"),
    "big int": lambda: int("9" * 30),
    "negative float": lambda: float("-5.0"),
    "true": lambda: True,
    "empty list": lambda: [],
    "short list": lambda: [float("1.0"), 2, 3],
    "negative chips": lambda: [float("-1.0"), -2],
    "text list": lambda: ["a" + str(1), "b"],
    "list of pairs": lambda: [(float("1.0"), 2)],
    "empty dict": lambda: {},
    "odd dict": lambda: {float("1.5"): -3, "x": 2},
    "fraction count": lambda: {1: float("2.5")},
    "huge count": lambda: {1: int("9" * 30)},
    "truthy object": lambda: types.SimpleNamespace(),
    "bare object": lambda: object(),
    "hostile": Hostile,
    "raise": None,  # raises HostError instead of answering
}


class ScriptedHost:
    """`answers` maps an operation name to a list of answers given in turn:
    a HOSTILE kind (text), "default", or a callable taking the operation's
    arguments.
    Once an operation's list is used up it answers as DEFAULTS says."""

    def __init__(self, answers=None, budget=300):
        self.answers = {name: list(script) for name, script in (answers or {}).items()}
        self.budget = budget
        self.log = []
        self.issued = []

    def __getattr__(self, name):
        if name not in DEFAULTS:
            raise AttributeError(name)

        def operation(*args, **kwargs):
            return self.answer(name, args, kwargs)
        return operation

    def answer(self, name, args, kwargs=None):
        if len(self.log) >= self.budget:
            raise HostExhausted(f"{name} after {self.budget} calls")
        self.log.append(name)
        script = self.answers.get(name)
        given = script.pop(0) if script else "default"
        if given == "default":
            given = DEFAULTS[name]
        if given == "raise":
            raise HostError(f"{name} failed")
        if isinstance(given, str):
            value = HOSTILE[given]()
        else:
            value = given(*args, **(kwargs or {}))
        self.issued.append(value)
        return value

    def Plotvane(self, *args):
        """The chart class of the chart module."""
        self.answer("Plotvane", args)
        return Chart(self)

    def count(self, name):
        return self.log.count(name)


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


class NoSleep:
    """`time` for the module: sleeps are counted and take no time."""

    def __init__(self):
        self.now = 1000.0
        self.sleeps = 0

    def time(self):
        return self.now

    def sleep(self, seconds):
        self.sleeps += 1
        self.now += seconds


def install(monkeypatch, module, host, clock=None):
    """Makes `host` the module's Velmora, Oddsmill and Plotvane."""
    for name in ("Velmora", "Oddsmill", "Plotvane"):
        monkeypatch.setattr(module, name, host)
    monkeypatch.setattr(module, "time", clock or NoSleep())


_IMMORTAL = 1 << 29  # 3.12 immortal objects report a huge count


def assert_answers_released(host, *, kept=()):
    """Every object the host handed out is referenced only by `host.issued`
    (and by the containers in `kept`, which the test still holds)."""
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
