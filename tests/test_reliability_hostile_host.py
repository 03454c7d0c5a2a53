"""Host operations that answer with wrong types, out-of-range values or
exceptions: every call ends with a result or an ordinary Python exception,
never a crash or a SystemError, and the module lets go of every answer.

Where an odd answer has a meaning under Python's rules (a spin of 37 is a
loss and changes no miss counter, 20.0 equals 20, any truthy is_light keeps
the run waiting), that meaning is checked explicitly below.
"""
import sys

import pytest
from hypothesis import HealthCheck, event, given, settings, strategies as st

import Quindle
from reliability_host import (HOSTILE, HostError, HostExhausted, ScriptedHost,
                              assert_answers_released, install)

# What the same Python code would raise on such answers, plus the host's own.
ORDINARY = (HostError, HostExhausted, TypeError, ValueError, IndexError, KeyError,
            AttributeError, RuntimeError, OverflowError, ZeroDivisionError)

KINDS = [*HOSTILE, "default"]

SCAN_OPERATIONS = ["save_last_results", "can_I_bet", "is_there_a_difference", "result_check",
                   "get_base_units", "click_at_base_unit", "click_on_black", "click_at_undo",
                   "bet_time_closed"]
LIVE_OPERATIONS = [*SCAN_OPERATIONS, "click_on_twelve", "click_on_column",
                   "find_best_combination", "max_bets", "is_light", "mute", "speak_message",
                   "format_time", "save_balance", "save_data", "send_email", "Plotvane",
                   "update_graph", "keep_alive", "run"]


def scripts(operations, max_answers=6):
    return st.dictionaries(st.sampled_from(operations),
                           st.lists(st.sampled_from(KINDS), max_size=max_answers))


HYPOTHESIS = settings(max_examples=150, deadline=None,
                      suppress_health_check=[HealthCheck.too_slow])


def fresh_amounts():
    # Built at run time so that their reference counts mean something.
    return float("100.5"), float("90.25"), int("1" + "0" * 25)


def survives(call, host, args=(), kept=(), describe=lambda result: result):
    """Runs `call`; returns `describe(result)` or the type of the ordinary
    exception it raised. The arguments' reference counts and the host's
    answers must come out as they went in (the result is dropped first)."""
    counts = [sys.getrefcount(a) for a in args]
    try:
        outcome = describe(call())
    except ORDINARY as error:
        outcome = type(error)
    assert [sys.getrefcount(a) for a in args] == counts
    for container in kept:
        container.clear()
    assert_answers_released(host)
    event(outcome.__name__ if isinstance(outcome, type) else "returned")
    return outcome


def raised(outcome):
    return isinstance(outcome, type) and issubclass(outcome, ORDINARY)


# ---- get_corresponding_n ------------------------------------------------------------------

@HYPOTHESIS
@given(answers=scripts(["result_check"], max_answers=12),
       option=st.sampled_from(["FTW Dozen", "FTW Column", "First twelve", 1]),
       check=st.sampled_from([True, 1, False]),
       result=st.sampled_from(list(HOSTILE)[:-1]))
def test_get_corresponding_n_survives_hostile_answers(answers, option, check, result):
    host = ScriptedHost(answers, budget=150)
    given_result = HOSTILE[result]()
    with pytest.MonkeyPatch.context() as mp:
        install(mp, Quindle, host)
        outcome = survives(
            lambda: Quindle.get_corresponding_n(option, "casino", "table", check, given_result),
            host, args=[given_result])
    assert outcome is None or raised(outcome) or outcome in range(1, 7)


def test_get_corresponding_n_meanings(monkeypatch):
    host = ScriptedHost({"result_check": [lambda c, t, p: float("0.0"),
                                          lambda c, t, p: float("20.0")]})
    install(monkeypatch, Quindle, host)
    # 0.0 == 0, so polling goes on to place 2; 20.0 == 20 is in the second dozen.
    assert Quindle.get_corresponding_n("FTW Dozen", "c", "t", True, 0) == 2
    assert host.log == ["result_check", "result_check"]
    assert Quindle.get_corresponding_n("FTW Column", "c", "t", False, 20.0) == 5
    # The module's own rule: a result that is no wheel number has no dozen or column.
    for odd in (37, -1, 2.5, "20", None):
        with pytest.raises(ValueError, match="not a number from 0 to 36"):
            Quindle.get_corresponding_n("FTW Dozen", "c", "t", False, odd)


# ---- scan_n_numbers -----------------------------------------------------------------------

@HYPOTHESIS
@given(answers=scripts(SCAN_OPERATIONS),
       casino=st.sampled_from(["Casino", "Stake_us"]),
       option=st.sampled_from([1, "Third column", 7]),
       scan_times=st.integers(1, 3),
       start=st.lists(st.sampled_from([0, 5, 17, 36]), max_size=3),
       just_start=st.booleans())
def test_scan_survives_hostile_answers(answers, casino, option, scan_times, start, just_start):
    host = ScriptedHost(answers, budget=80)
    balance, initial, version = fresh_amounts()
    last_numbers = [float(n) for n in start]
    with pytest.MonkeyPatch.context() as mp:
        install(mp, Quindle, host)
        outcome = survives(
            lambda: Quindle.scan_n_numbers(casino, "table", "USD", balance, initial, version,
                                           scan_times, option, last_numbers, just_start),
            host, args=[balance, initial, version, last_numbers], kept=[last_numbers],
            describe=lambda pair: pair[0])
    assert outcome in range(1, 7) or raised(outcome)


def test_scan_a_37_changes_no_miss_counter(monkeypatch):
    # First scan reads 37, 37: no counter moves, so no target; the rolling
    # passes then read 37 (still nothing), 0 (all at 1) and 0 (all at 2).
    places = iter([37, 37, 37, 0, 0])
    host = ScriptedHost({"result_check": [lambda c, t, p: next(places)] * 5})
    install(monkeypatch, Quindle, host)
    assert Quindle.scan_n_numbers("c", "t", "USD", 10, 10, "v", 2, 7, [], True) == (1, [0, 0])
    assert host.count("bet_time_closed") == 3


def test_scan_takes_whole_floats_as_their_numbers(monkeypatch):
    host = ScriptedHost({"result_check": [lambda c, t, p, n=n: float(n) for n in (5, 30, 0)]})
    install(monkeypatch, Quindle, host)
    code, window = Quindle.scan_n_numbers("c", "t", "USD", 10, 10, "v", 3, 2, [], True)
    assert (code, window) == (2, [0, 30, 5])


# ---- Quindle_Strategy ---------------------------------------------------------------------

def live_run(number, live_stats=False, base_unit=1, initial=100, goal=5, max_loss=20):
    return Quindle.Quindle_Strategy("casino", "table", "EUR", base_unit, initial, goal,
                                    max_loss, number, "to@example.org", "v1", live_stats)


@HYPOTHESIS
@given(answers=scripts(LIVE_OPERATIONS),
       target=st.sampled_from([1, 5, "Second twelve", "FTW Dozen", "FTW Column", 7]),
       scan_times=st.integers(0, 2),
       progression=st.sampled_from([[1], [1, 2], [2, 1, 3]]),
       live_stats=st.booleans())
def test_live_run_survives_hostile_answers(answers, target, scan_times, progression,
                                           live_stats):
    if target == 7 and scan_times == 0:
        scan_times = 1
    host = ScriptedHost(answers, budget=120)
    base_unit, initial, goal = float("1.0"), float("100.0"), float("4.0")
    steps = [int(str(s)) + 0 for s in progression]
    number = [target, scan_times, steps]
    with pytest.MonkeyPatch.context() as mp:
        install(mp, Quindle, host)
        outcome = survives(
            lambda: live_run(number, live_stats, base_unit, initial, goal),
            host, args=[base_unit, initial, goal, number, steps])
    assert outcome is None or raised(outcome)


def test_live_run_waits_while_is_light_answers_anything_truthy(monkeypatch):
    host = ScriptedHost({"is_light": ["truthy object", "text", "float fraction", "short list"]})
    install(monkeypatch, Quindle, host)
    live_run([1, 0, [1]])
    assert host.count("is_light") == 5
    assert (host.count("mute"), host.count("speak_message")) == (1, 2)


@pytest.mark.parametrize("spin, balance", [(float("20.0"), 102), (37, 99), (-1, 99)])
def test_live_run_settles_odd_spins_by_equality(monkeypatch, spin, balance):
    # Second dozen, goal 2, a stake of 1: 20.0 == 20 wins; 37 and -1 win nothing.
    records = []
    host = ScriptedHost({"result_check": [lambda c, t, p: spin],
                         "save_data": [lambda record: records.append(list(record))],
                         "find_best_combination": [lambda *a: {1: 1}, "raise"]})
    install(monkeypatch, Quindle, host)
    if balance == 102:
        live_run([2, 0, [1]], goal=2)
        assert records[0][6] == balance
    else:
        # After the miss the next round asks for chips again, which fails here.
        with pytest.raises(HostError):
            live_run([2, 0, [1]], goal=2)
        assert host.count("result_check") == 1 and not records


# ---- the analysis -------------------------------------------------------------------------

@HYPOTHESIS
@given(spins=st.lists(st.sampled_from(KINDS), max_size=12))
def test_simulator_survives_hostile_spins(spins):
    host = ScriptedHost({"spin_wheel": spins}, budget=200)
    base_unit, initial, goal, max_loss = float("1.0"), float("100.0"), float("5.0"), float("50.0")
    with pytest.MonkeyPatch.context() as mp:
        install(mp, Quindle, host)
        outcome = survives(lambda: Quindle.Quindle_Simulator(base_unit, initial, goal, max_loss),
                           host, args=[base_unit, initial, goal, max_loss])
    assert outcome in ("yes", "no") or raised(outcome)


@pytest.mark.parametrize("spins, answer", [
    ([5, 30], "yes"),                     # the worked example: 98, then 92 + 9
    ([37, 30], "yes"),                    # 37 loses as 5 does
    ([float("30.0")], "yes"),             # 30.0 wins as 30 does
    ([37, -1, float("nan"), 0], "no"),    # four losses: 98, 92, 74, 20, then 162 > 20
])
def test_simulator_odd_spins_follow_python_comparisons(monkeypatch, spins, answer):
    host = ScriptedHost({"spin_wheel": [lambda s=s: s for s in spins] + ["raise"]})
    install(monkeypatch, Quindle, host)
    assert Quindle.Quindle_Simulator(1, 100, 1, 100) == answer
    assert host.count("spin_wheel") == len(spins)


@settings(max_examples=25, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(spins=st.lists(st.sampled_from(KINDS), max_size=8),
       chips=st.lists(st.sampled_from(KINDS), max_size=2))
def test_estimates_survive_hostile_spins_and_chips(spins, chips):
    host = ScriptedHost({"spin_wheel": spins, "get_base_units": chips}, budget=100_000)
    initial, goal, max_loss = float("100.0"), float("5.0"), float("20.0")
    with pytest.MonkeyPatch.context() as mp:
        install(mp, Quindle, host)
        mp.setattr("builtins.print", lambda *a, **k: None)
        percentage = survives(
            lambda: Quindle.Quindle_Percentage(float("1.0"), initial, goal, max_loss, None, True),
            host, args=[initial, goal, max_loss])
        assert isinstance(percentage, float) or raised(percentage)
        best = survives(
            lambda: Quindle.Quindle_Optimal_Base_Unit("c", "t", "USD", initial, goal, max_loss,
                                                      None),
            host, args=[initial, goal, max_loss], describe=lambda pair: type(pair[1]))
        assert best is float or raised(best)


# ---- answers that change under the module's hands -------------------------------------------

CHANGING_CHIPS = r'''
import sys
sys.path[:0] = [{tests!r}, {host!r}]
import Quindle
from reliability_host import NoSleep, ScriptedHost

class Entry:
    """A chip entry whose first look-up empties the host's entry list."""
    def __init__(self, chip, count):
        self.values = [chip, count]
    def __getitem__(self, i):
        {on_lookup}
        return self.values[i]
    def __len__(self):
        return 2

class Chips:
    def __init__(self):
        self.entries = [Entry(1, 1), Entry(2, 1), Entry(5, 1)]
    def items(self):
        return self.entries  # the host's own list, not a copy

chips = Chips()
def select(*args):
    {on_select}

host = ScriptedHost({{"find_best_combination": [lambda *a: chips],
                     "click_at_base_unit": [select]}})
for name in ("Velmora", "Oddsmill", "Plotvane"):
    setattr(Quindle, name, host)
Quindle.time = NoSleep()
Quindle.Quindle_Strategy("c", "t", "EUR", 8, 100, 5, 20, [1, 0, [1]], "x", "v", False)
print(host.count("click_on_twelve"))
'''


@pytest.mark.parametrize("on_lookup, on_select", [
    ("pass", "chips.entries.clear()"),          # the list shrinks during the clicks
    ("chips.entries.clear()", "pass"),          # the entry being read loses its last owner
])
def test_chip_entries_that_change_during_placement(on_lookup, on_select):
    # As `for chip, count in mapping.items()` would: the placement goes over
    # the list as it is at each step, and an entry lives while it is read.
    import os
    import subprocess
    here = os.path.dirname(os.path.abspath(__file__))
    script = CHANGING_CHIPS.format(tests=here, host=os.path.join(os.path.dirname(here), "host"),
                                   on_lookup=on_lookup, on_select=on_select)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          timeout=60)
    assert done.returncode == 0, done.stderr[-2000:]
    assert done.stdout.split()[-1].isdigit()
