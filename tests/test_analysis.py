"""Quindle_Percentage and Quindle_Optimal_Base_Unit: the estimate over 10,000
runs, the search over the table's chips, their notices, and the module
globals they call through."""
import _thread
import contextlib
import faulthandler
import inspect
import io
import itertools
import threading
import types

import pytest

import Quindle
import analysis_reference as reference
from analysis_reference import Wheel
from leakcheck import assert_no_leaks
from test_simulator import oddsmill

PROBABILITY_NOTICE = "Please wait while calculating the probability ...\n"
OPTIMAL_NOTICE = "Please wait while calculating the optimal base unit ...\n"
OWN_SIMULATOR = Quindle.Quindle_Simulator
OWN_PERCENTAGE = Quindle.Quindle_Percentage


@contextlib.contextmanager
def bound(name, value):
    saved = getattr(Quindle, name)
    setattr(Quindle, name, value)
    try:
        yield value
    finally:
        setattr(Quindle, name, saved)


class Calls:
    """A stand-in function that records its arguments and answers from `answer`."""

    def __init__(self, answer):
        self.answer = answer
        self.args = []

    def __call__(self, *args):
        self.args.append(args)
        return self.answer(*args) if callable(self.answer) else self.answer


def chips(values):
    calls = []

    def get_base_units(*args):
        calls.append(args)
        return values
    return types.SimpleNamespace(get_base_units=get_base_units), calls


# ---- Quindle_Percentage ------------------------------------------------------

def test_estimate_equals_python_on_the_same_spins():
    args = (1, 100, 10, 40)
    with oddsmill(Wheel(seed=21)) as wheel:
        got = Quindle.Quindle_Percentage(*args, None, True)
    expected_wheel = Wheel(seed=21)
    expected = reference.percentage(*args, expected_wheel.spin_wheel)
    assert (got, wheel.drawn) == (expected, expected_wheel.drawn)
    assert 0 < got < 100


def test_own_simulator_run_directly_equals_calling_it():
    args = (0.35, 100.125, 7.5, 40)

    def through_python(*a):
        return OWN_SIMULATOR(*a)
    with oddsmill(Wheel(seed=8)) as direct_wheel:
        direct = Quindle.Quindle_Percentage(*args, None, True)
    with bound("Quindle_Simulator", through_python), oddsmill(Wheel(seed=8)) as called_wheel:
        called = Quindle.Quindle_Percentage(*args, None, True)
    assert (direct, direct_wheel.drawn) == (called, called_wheel.drawn)


@pytest.mark.parametrize("yes_count", [0, 1, 3, 4753, 5001, 9999, 10000])
def test_result_is_the_two_decimal_share(yes_count):
    answers = iter(["yes"] * yes_count + ["no"] * (10000 - yes_count))
    fake = Calls(lambda *a: next(answers))
    with bound("Quindle_Simulator", fake):
        result = Quindle.Quindle_Percentage(1, 100, 10, 40, None, True)
    assert type(result) is float
    assert result == round(yes_count * 100 / 10000, 2)
    assert len(fake.args) == 10000


def test_replaced_simulator_gets_the_arguments_unchanged_and_yes_is_python_equality():
    class Equal:
        def __eq__(self, other):
            return other == "yes"
    answers = itertools.cycle(["yes", Equal(), "YES", True, None, "yes "])
    fake = Calls(lambda *a: next(answers))
    args = (0.123456, 100.005, 2.675, [40])   # passed on as they are, unrounded
    with bound("Quindle_Simulator", fake):
        result = Quindle.Quindle_Percentage(*args, "anything", True)
    assert result == round(3334 * 100 / 10000, 2)   # "yes" and Equal() count
    assert all(a == args and all(x is y for x, y in zip(a, args)) for a in fake.args)


def test_simulator_is_looked_up_for_every_run():
    second = Calls("yes")

    def first(*args):
        if len(first_calls) == 2499:
            Quindle.Quindle_Simulator = second
        first_calls.append(args)
        return "no"
    first_calls = []
    with bound("Quindle_Simulator", first):
        assert Quindle.Quindle_Percentage(1, 100, 10, 40, None, True) == 75.0
    assert (len(first_calls), len(second.args)) == (2500, 7500)


@pytest.mark.parametrize("args, expected", [
    ((1, 100, 0.004, 40), 100.0),   # goal rounds to zero: yes without a spin
    ((1, 100, -3, 40), 100.0),
    ((1, 100, 10, 1.994), 0.0),     # two base units above the rounded loss limit
])
def test_estimates_that_draw_no_spin(args, expected):
    with oddsmill(Wheel()) as wheel:
        assert Quindle.Quindle_Percentage(*args, None, True) == expected
    assert wheel.drawn == 0


@pytest.mark.parametrize("quiet, printed", [(True, ""), (1, ""), ("no", ""), (False, PROBABILITY_NOTICE),
                                            (0, PROBABILITY_NOTICE), ("", PROBABILITY_NOTICE),
                                            (None, PROBABILITY_NOTICE)])
def test_notice_only_when_not_quiet_and_before_the_first_run(quiet, printed, monkeypatch):
    out = io.StringIO()
    monkeypatch.setattr("sys.stdout", out)   # print() writes to the current sys.stdout
    seen_at_first_run = []

    def simulator(*args):
        if not seen_at_first_run:
            seen_at_first_run.append(out.getvalue())
        return "no"
    with bound("Quindle_Simulator", simulator):
        Quindle.Quindle_Percentage(1, 100, 10, 40, None, quiet)
    assert out.getvalue() == printed
    assert seen_at_first_run == [printed]


def test_percentage_arguments():
    assert list(inspect.signature(Quindle.Quindle_Percentage).parameters) == [
        "base_unit", "initial_balance", "goal", "max_loss", "unused", "quiet"]
    with pytest.raises(TypeError, match=r"^Quindle_Percentage\(\) takes exactly 6 positional "
                                        r"arguments \(5 given\)$"):
        Quindle.Quindle_Percentage(1, 100, 10, 40, None)
    with pytest.raises(TypeError, match="multiple values for keyword argument 'goal'"):
        Quindle.Quindle_Percentage(1, 100, 10, 40, None, True, goal=3)
    with oddsmill(Wheel(seed=2)):
        positional = Quindle.Quindle_Percentage(1, 100, 5, 30, None, True)
    with oddsmill(Wheel(seed=2)):
        by_name = Quindle.Quindle_Percentage(quiet=True, unused=None, max_loss=30, goal=5,
                                             initial_balance=100, base_unit=1)
    assert by_name == positional


def test_errors_end_the_estimate():
    drawn = itertools.count()

    def spin_wheel():
        if next(drawn) == 500:
            raise RuntimeError("table closed")
        return 20
    with oddsmill(types.SimpleNamespace(spin_wheel=spin_wheel)):
        with pytest.raises(RuntimeError, match="table closed"):
            Quindle.Quindle_Percentage(1, 100, 1, 40, None, True)
    with pytest.raises(ValueError, match="base_unit must be greater than 0"):
        Quindle.Quindle_Percentage(0, 100, 1, 40, None, True)


@pytest.mark.timeout(60)
@pytest.mark.parametrize("source", ["c-level", "python"])
def test_ctrl_c_stops_an_estimate(source):
    if source == "c-level":
        spin_wheel = itertools.cycle([20, 5, 30, 1, 0, 14]).__next__
    else:
        def spin_wheel():
            return 20
    # Hang guards only. faulthandler's watchdog needs no GIL, so it also ends a
    # loop that starves the timer thread (which then could not interrupt it).
    faulthandler.dump_traceback_later(30, exit=True)
    timer = threading.Timer(0.2, _thread.interrupt_main)
    timer.start()
    try:
        with oddsmill(types.SimpleNamespace(spin_wheel=spin_wheel)):
            with pytest.raises(KeyboardInterrupt):
                # a goal of 10^4 base units on wins only: each estimate takes minutes
                while True:
                    Quindle.Quindle_Percentage(0.1, 10**4, 10**4, 10**4, None, True)
    finally:
        timer.cancel()
        faulthandler.cancel_dump_traceback_later()


def test_repeated_estimates_keep_memory_flat():
    with oddsmill(Wheel(seed=4)):
        assert_no_leaks(lambda: Quindle.Quindle_Percentage(1.0, 100.5, 3, 20.0, None, True),
                        warmup=2, repeat=20, bytes_per_call=64)


# ---- Quindle_Optimal_Base_Unit ------------------------------------------------

def estimates(table):
    """A stand-in Quindle_Percentage answering from {chip: estimate}."""
    return Calls(lambda chip, *rest: table[chip])


def search(chip_values, percentage, args=(100, 20, 60, "seventh")):
    velmora, host_calls = chips(chip_values)
    with bound("Velmora", velmora), bound("Quindle_Percentage", percentage):
        result = Quindle.Quindle_Optimal_Base_Unit("Casino", "Table 1", "EUR", *args)
    assert host_calls == [("Casino", "Table 1", "EUR")]
    return result


def test_search_estimates_each_eligible_chip_quietly_and_picks_the_best():
    fake = estimates({0.5: 41.5, 1: 47.53, 2: 47.5, 5: 12.0})
    assert search([0.5, 1, 2, 5], fake) == (1, 47.53)
    assert fake.args == [(chip, 100, 20, 60, "seventh", True) for chip in [0.5, 1, 2, 5]]


@pytest.mark.parametrize("chip_values, table, expected", [
    ([1, 2, 5], {1: 30.0, 2: 55.5, 5: 55.5}, (2, 55.5)),               # tie: the first
    ([25, 100, 500], {}, (25, 0.0)),                                    # none eligible
    ([20, 100, 60], {20: 10.0}, (20, 10.0)),                            # chip > start / loss
    ([7], {7: 3.25}, (7, 3.25)),
    ([70], {}, (70, 0.0)),
    ([0, -1, 0.0, 2], {2: 0.0}, (0, 0.0)),                              # not > 0: not estimated
])
def test_search_cases(chip_values, table, expected):
    fake = estimates(table)
    assert search(chip_values, fake) == expected
    assert [a[0] for a in fake.args] == list(table)


def test_a_chip_equal_to_goal_start_and_loss_limit_is_eligible():
    fake = estimates({20: 50.0, 21: 99.0})
    assert search([21, 20], fake, args=(20, 20, 20, None)) == (20, 50.0)
    assert [a[0] for a in fake.args] == [20]


def test_eligibility_uses_the_arguments_as_passed_unrounded():
    fake = estimates({1.004: 12.5})
    # round(1.0049, 2) == 1.0 < 1.004, yet 1.004 <= 1.0049 holds
    assert search([1.004], fake, args=(1.0049, 1.0049, 1.0049, None)) == (1.004, 12.5)


def test_returns_the_hosts_own_chip_object():
    chip = float("2.0")   # a fresh object, equal to others but not them
    result = search([2**70, chip, 3], estimates({2: 5.0, 3: 5.0}), args=(100, 20, 60, None))
    assert result[0] is chip


def test_empty_chip_list_raises_the_error_of_max():
    with pytest.raises(ValueError) as raised:
        search([], estimates({}))
    with pytest.raises(ValueError) as from_python:
        max([])
    assert str(raised.value) == str(from_python.value)


def test_notice_printed_once_with_the_real_estimates(capsys):
    velmora, _ = chips([1, 2, 50, 5])
    args = (100, 10, 60, None)
    with bound("Velmora", velmora), oddsmill(Wheel(seed=13)) as wheel:
        result = Quindle.Quindle_Optimal_Base_Unit("c", "t", "EUR", *args)
    assert capsys.readouterr().out == OPTIMAL_NOTICE

    expected_wheel = Wheel(seed=13)
    expected = [reference.percentage(chip, *args[:3], expected_wheel.spin_wheel)
                if chip <= 10 else 0.0 for chip in [1, 2, 50, 5]]
    best = max(expected)
    assert result == ([1, 2, 50, 5][expected.index(best)], best)
    assert wheel.drawn == expected_wheel.drawn


def test_search_arguments_and_keywords():
    assert list(inspect.signature(Quindle.Quindle_Optimal_Base_Unit).parameters) == [
        "casino", "table", "currency", "initial_balance", "goal", "max_loss", "unused"]
    with pytest.raises(TypeError, match=r"^Quindle_Optimal_Base_Unit\(\) takes exactly 7 "
                                        r"positional arguments \(8 given\)$"):
        Quindle.Quindle_Optimal_Base_Unit(1, 2, 3, 4, 5, 6, 7, 8)
    with pytest.raises(TypeError, match="unexpected keyword argument 'quiet'"):
        Quindle.Quindle_Optimal_Base_Unit(1, 2, 3, 4, 5, 6, 7, quiet=True)
    velmora, calls = chips([1, 2])
    fake = estimates({1: 10.0, 2: 20.0})
    with bound("Velmora", velmora), bound("Quindle_Percentage", fake):
        by_name = Quindle.Quindle_Optimal_Base_Unit(
            unused="x", max_loss=60, goal=20, initial_balance=100, currency="EUR",
            table="T", casino="C")
        positional = Quindle.Quindle_Optimal_Base_Unit("C", "T", "EUR", 100, 20, 60, "x")
    assert by_name == positional == (2, 20.0)
    assert calls == [("C", "T", "EUR")] * 2


def test_errors_from_the_host_and_the_estimates_end_the_search():
    def no_table(*args):
        raise LookupError("no such table")
    with bound("Velmora", types.SimpleNamespace(get_base_units=no_table)):
        with pytest.raises(LookupError, match="no such table"):
            Quindle.Quindle_Optimal_Base_Unit("c", "t", "EUR", 100, 20, 60, None)

    def failing(*args):
        raise ArithmeticError("estimate failed")
    with pytest.raises(ArithmeticError, match="estimate failed"):
        search([1, 2], failing)
    with pytest.raises(TypeError):
        search(["1", 2], estimates({2: 1.0}))


# ---- the spin source changing during an estimate -----------------------------

def spin_module(spin_wheel):
    module = types.ModuleType("Oddsmill")   # a real module, as the host's is
    module.spin_wheel = spin_wheel
    return module


def replace_module(old, new_source):
    Quindle.Oddsmill = spin_module(new_source)


def replace_attribute(old, new_source):
    old.spin_wheel = new_source


def replace_through_dict(old, new_source):
    vars(old).update(spin_wheel=new_source)


def replace_class(old, new_source):
    class WithProperty(types.ModuleType):
        spin_wheel = property(lambda self: new_source)
    old.__class__ = WithProperty


@pytest.mark.parametrize("change", [replace_module, replace_attribute, replace_through_dict,
                                    replace_class])
def test_a_change_of_the_spin_source_mid_estimate_takes_effect_at_the_next_spin(change):
    # The first source hands over after 1000 spins (well past any warm-up); the
    # second is a C-level callable, counted by what is left of its list.
    old_calls = itertools.count(1)
    new_spins = [20, 5, 30] * 100_000
    new_source = iter(new_spins).__next__

    def old_source():
        calls = next(old_calls)
        if calls == 1000:
            change(holder, new_source)
        return 20 if calls % 3 else 5
    holder = spin_module(old_source)
    with oddsmill(holder):
        Quindle.Quindle_Percentage(1, 100, 10, 40, None, True)
    assert next(old_calls) == 1001   # not one spin more from the old source
    assert new_source.__self__.__length_hint__() < len(new_spins)


def test_a_module_without_spin_wheel_mid_estimate_fails_the_next_spin():
    calls = itertools.count(1)

    def source():
        if next(calls) == 700:
            Quindle.Oddsmill = types.ModuleType("empty")
        return 20
    with oddsmill(spin_module(source)):
        with pytest.raises(AttributeError, match="module 'empty' has no attribute 'spin_wheel'"):
            Quindle.Quindle_Percentage(1, 100, 10, 40, None, True)
    assert next(calls) == 701
