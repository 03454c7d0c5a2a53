"""Quindle_Percentage and Quindle_Optimal_Base_Unit: the estimate over 10,000
runs, the search over the table's chips, their notices, and the module
globals they call through."""

import _thread
import contextlib
import faulthandler
import io
import itertools
import threading
import types

import pytest

import Quindle
from support import analysis_reference as reference
from support.fake_host import FakeHost, bound
from support.wheels import Wheel, spin_module, spin_source

PROBABILITY_NOTICE = "Please wait while calculating the probability ...\n"
OPTIMAL_NOTICE = "Please wait while calculating the optimal base unit ...\n"
OWN_SIMULATOR = Quindle.Quindle_Simulator


@contextlib.contextmanager
def stand_in(name, answer):
    """Quindle's own function `name` answered by a fake host, which logs its calls
    (`answer`: the host's default answer for it)."""
    host = FakeHost(defaults={name: answer})
    with bound(name, getattr(host, name)):
        yield host


def chips(values):
    """A table that offers `values` (the very list) as its chips."""
    return FakeHost(defaults={"get_base_units": lambda casino, table, currency: values})


# ---- Quindle_Percentage ------------------------------------------------------


def test_estimate_equals_python_on_the_same_spins():
    args = (1, 100, 10, 40)
    with bound("Oddsmill", Wheel(seed=21)) as wheel:
        got = Quindle.Quindle_Percentage(*args, None, True)
    expected_wheel = Wheel(seed=21)
    expected = reference.percentage(*args, expected_wheel.spin_wheel)
    assert (got, wheel.drawn) == (expected, expected_wheel.drawn)
    assert 0 < got < 100


def test_own_simulator_run_directly_equals_calling_it():
    args = (0.35, 100.125, 7.5, 40)

    def through_python(*a):
        return OWN_SIMULATOR(*a)

    with bound("Oddsmill", Wheel(seed=8)) as direct_wheel:
        direct = Quindle.Quindle_Percentage(*args, None, True)
    with (
        bound("Quindle_Simulator", through_python),
        bound("Oddsmill", Wheel(seed=8)) as called_wheel,
    ):
        called = Quindle.Quindle_Percentage(*args, None, True)
    assert (direct, direct_wheel.drawn) == (called, called_wheel.drawn)


@pytest.mark.parametrize("yes_count", [0, 1, 3, 4753, 5001, 9999, 10000])
def test_result_is_the_two_decimal_share(yes_count):
    answers = iter(["yes"] * yes_count + ["no"] * (10000 - yes_count))
    with stand_in("Quindle_Simulator", lambda *a: next(answers)) as fake:
        result = Quindle.Quindle_Percentage(1, 100, 10, 40, None, True)
    assert type(result) is float
    assert result == round(yes_count * 100 / 10000, 2)
    assert fake.count("Quindle_Simulator") == 10000


def test_replaced_simulator_gets_the_arguments_unchanged_and_yes_is_python_equality():
    class Equal:
        def __eq__(self, other):
            return other == "yes"

    answers = itertools.cycle(["yes", Equal(), "YES", True, None, "yes "])
    args = (0.123456, 100.005, 2.675, [40])  # passed on as they are, unrounded
    given = []  # the arguments themselves: the fake host's log holds copies of lists

    def simulator(*a):
        given.append(a)
        return next(answers)

    with bound("Quindle_Simulator", simulator):
        result = Quindle.Quindle_Percentage(*args, "anything", True)
    assert result == round(3334 * 100 / 10000, 2)  # "yes" and Equal() count
    assert len(given) == 10000
    assert all(a == args and all(x is y for x, y in zip(a, args)) for a in given)


def test_simulator_is_looked_up_for_every_run():
    second = FakeHost(defaults={"Quindle_Simulator": "yes"})

    def first(*args):
        if len(first_calls) == 2499:
            Quindle.Quindle_Simulator = second.Quindle_Simulator
        first_calls.append(args)
        return "no"

    first_calls = []
    with bound("Quindle_Simulator", first):
        assert Quindle.Quindle_Percentage(1, 100, 10, 40, None, True) == 75.0
    assert (len(first_calls), second.count("Quindle_Simulator")) == (2500, 7500)


@pytest.mark.parametrize(
    "args, expected",
    [
        ((1, 100, 0.004, 40), 100.0),  # goal rounds to zero: yes without a spin
        ((1, 100, -3, 40), 100.0),
        ((1, 100, 10, 1.994), 0.0),  # two base units above the rounded loss limit
    ],
)
def test_estimates_that_draw_no_spin(args, expected):
    with bound("Oddsmill", Wheel()) as wheel:
        assert Quindle.Quindle_Percentage(*args, None, True) == expected
    assert wheel.drawn == 0


@pytest.mark.parametrize(
    "quiet, printed",
    [
        (True, ""),
        (1, ""),
        ("no", ""),
        (False, PROBABILITY_NOTICE),
        (0, PROBABILITY_NOTICE),
        ("", PROBABILITY_NOTICE),
        (None, PROBABILITY_NOTICE),
    ],
)
def test_notice_only_when_not_quiet_and_before_the_first_run(quiet, printed, monkeypatch):
    out = io.StringIO()
    monkeypatch.setattr("sys.stdout", out)  # print() writes to the current sys.stdout
    seen_at_first_run = []

    def simulator(*args):
        if not seen_at_first_run:
            seen_at_first_run.append(out.getvalue())
        return "no"

    with bound("Quindle_Simulator", simulator):
        Quindle.Quindle_Percentage(1, 100, 10, 40, None, quiet)
    assert out.getvalue() == printed
    assert seen_at_first_run == [printed]


def test_errors_end_the_estimate():
    drawn = itertools.count()

    def spin_wheel():
        if next(drawn) == 500:
            raise RuntimeError("table closed")
        return 20

    with bound("Oddsmill", spin_source(spin_wheel)):
        with pytest.raises(RuntimeError, match="table closed"):
            Quindle.Quindle_Percentage(1, 100, 1, 40, None, True)
    with pytest.raises(ValueError, match="argument 'base_unit' must be greater than 0"):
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
        with bound("Oddsmill", spin_source(spin_wheel)):
            with pytest.raises(KeyboardInterrupt):
                # a goal of 10^4 base units on wins only: each estimate takes minutes
                while True:
                    Quindle.Quindle_Percentage(0.1, 10**4, 10**4, 10**4, None, True)
    finally:
        timer.cancel()
        faulthandler.cancel_dump_traceback_later()


# ---- Quindle_Optimal_Base_Unit ------------------------------------------------


def search(chip_values, estimates, args=None):
    """Quindle_Optimal_Base_Unit on a table of `chip_values`, its estimates read from
    `estimates` ({chip: estimate}, or an exception each estimate raises): the answer,
    and the arguments of each estimate."""
    table = chips(chip_values)
    answer = (lambda chip, *rest: estimates[chip]) if isinstance(estimates, dict) else estimates
    with bound("Velmora", table), stand_in("Quindle_Percentage", answer) as fake:
        result = Quindle.Quindle_Optimal_Base_Unit(
            "Casino", "Table 1", "EUR", *(args or (100, 20, 60, "seventh"))
        )
    assert table.calls("get_base_units") == [("Casino", "Table 1", "EUR")]
    return result, fake.calls("Quindle_Percentage")


def test_search_estimates_each_eligible_chip_quietly_and_picks_the_best():
    result, estimated = search([0.5, 1, 2, 5], {0.5: 41.5, 1: 47.53, 2: 47.5, 5: 12.0})
    assert result == (1, 47.53)
    assert estimated == [(chip, 100, 20, 60, "seventh", True) for chip in [0.5, 1, 2, 5]]


@pytest.mark.parametrize(
    "chip_values, estimates, args, expected",
    [
        ([1, 2, 5], {1: 30.0, 2: 55.5, 5: 55.5}, None, (2, 55.5)),  # tie: the first
        ([25, 100, 500], {}, None, (25, 0.0)),  # none eligible
        ([20, 100, 60], {20: 10.0}, None, (20, 10.0)),  # chip > start / loss
        ([7], {7: 3.25}, None, (7, 3.25)),
        ([70], {}, None, (70, 0.0)),
        ([0, -1, 0.0, 2], {2: 0.0}, None, (0, 0.0)),  # not > 0: not estimated
        ([21, 20], {20: 50.0}, (20, 20, 20, None), (20, 50.0)),  # equal to all three
        # round(1.0049, 2) == 1.0 < 1.004, yet 1.004 <= 1.0049 holds: compared unrounded
        ([1.004], {1.004: 12.5}, (1.0049, 1.0049, 1.0049, None), (1.004, 12.5)),
    ],
)
def test_search_cases(chip_values, estimates, args, expected):
    result, estimated = search(chip_values, estimates, args)
    assert result == expected
    assert [a[0] for a in estimated] == list(estimates)  # the eligible chips, in order


def test_returns_the_hosts_own_chip_object():
    chip = float("2.0")  # a fresh object, equal to others but not them
    result, _ = search([2**70, chip, 3], {2: 5.0, 3: 5.0}, args=(100, 20, 60, None))
    assert result[0] is chip


def test_empty_chip_list_raises_the_error_of_max():
    with pytest.raises(ValueError) as raised:
        search([], {})
    with pytest.raises(ValueError) as from_python:
        max([])
    assert str(raised.value) == str(from_python.value)


def test_notice_printed_once_with_the_real_estimates(capsys):
    chip_values = [1, 2, 50, 5]
    args = (100, 10, 60, None)
    with bound("Velmora", chips(chip_values)), bound("Oddsmill", Wheel(seed=13)) as wheel:
        result = Quindle.Quindle_Optimal_Base_Unit("c", "t", "EUR", *args)
    assert capsys.readouterr().out == OPTIMAL_NOTICE

    expected_wheel = Wheel(seed=13)
    assert result == reference.optimal_base_unit(*args[:3], chip_values, expected_wheel.spin_wheel)
    assert wheel.drawn == expected_wheel.drawn


def test_errors_from_the_host_and_the_estimates_end_the_search():
    table = FakeHost({"get_base_units": [LookupError("no such table")]})
    with bound("Velmora", table):
        with pytest.raises(LookupError, match="no such table"):
            Quindle.Quindle_Optimal_Base_Unit("c", "t", "EUR", 100, 20, 60, None)
    with pytest.raises(ArithmeticError, match="estimate failed"):
        search([1, 2], ArithmeticError("estimate failed"))
    with pytest.raises(TypeError):
        search(["1", 2], {2: 1.0})


# ---- the spin source changing during an estimate -----------------------------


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


@pytest.mark.parametrize(
    "change", [replace_module, replace_attribute, replace_through_dict, replace_class]
)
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
    with bound("Oddsmill", holder):
        Quindle.Quindle_Percentage(1, 100, 10, 40, None, True)
    assert next(old_calls) == 1001  # not one spin more from the old source
    assert new_source.__self__.__length_hint__() < len(new_spins)


def test_a_module_without_spin_wheel_mid_estimate_fails_the_next_spin():
    calls = itertools.count(1)

    def source():
        if next(calls) == 700:
            Quindle.Oddsmill = types.ModuleType("empty")
        return 20

    with bound("Oddsmill", spin_module(source)):
        with pytest.raises(AttributeError, match="module 'empty' has no attribute 'spin_wheel'"):
            Quindle.Quindle_Percentage(1, 100, 10, 40, None, True)
    assert next(calls) == 701
