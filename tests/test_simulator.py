"""Quindle_Simulator: the worked examples, its argument rules, the per-spin
look-up of the spin source, and Python's number rules on every kind of number."""

import types
from decimal import Decimal
from fractions import Fraction

import numpy as np
import pytest

import Quindle
from support.as_python import assert_as_python
from support.fake_host import bound
from support.wheels import Wheel, spin_source

INT64_MAX = 2**63 - 1


def simulate(args, spins=(), seed=None):
    with bound("Oddsmill", Wheel(spins, seed)) as wheel:
        answer = Quindle.Quindle_Simulator(*args)
    return answer, wheel.drawn


@pytest.mark.parametrize(
    "args, spins, answer",
    [
        # stake 2 lost (98), stake 6 won: 92 + 9 = 101 > 100, goal reached
        ((1, 100, 1, 100), [5, 30], "yes"),
        # 98, 92, 74, 20 with stakes 6, 18, 54, 162: 20 >= 0 + 162 fails
        ((1, 100, 1, 100), [5, 5, 5, 5], "no"),
        # 10 - 0.2 = 9.8, credit round(0.3...) = 0, 9.8 not above 10: stake stays 0.2;
        # 9.8 >= 10 - 0.2 + 0.2 fails
        ((0.1, 10, 1, 0.2), [20], "no"),
        ((1, 100, 0.004, 100), [], "yes"),  # goal rounds to 0: no spin
        ((1, 100, -5, 100), [], "yes"),
        ((1, 100, 10, 1.994), [], "no"),  # 2 * base unit above the rounded loss limit
        ((1, 100, 10, 1), [], "no"),
        # a tiny stake: 0.2 credits round(0.3) = 0, so each win costs 0.2 and the stake
        # stays; five wins, then the floor
        ((0.1, 10, 1, 1), [20] * 5, "no"),
    ],
)
def test_worked_examples(args, spins, answer):
    assert simulate(args, spins) == (answer, len(spins))
    assert_as_python(args, spins)


@pytest.mark.parametrize(
    "spin, wins",
    [
        (0, False),
        (1, False),
        (12, False),
        (13, True),
        (24, True),
        (36, True),
        (37, False),
        (-13, False),
    ],
)
def test_winning_numbers_are_13_to_36(spin, wins):
    # a win ends the run at once (92 + 9 > 100 is not needed: 98 + 3 = 101)
    answer, drawn = simulate((1, 100, 1, 2), [spin])
    assert (answer, drawn) == (("yes", 1) if wins else ("no", 1))


@pytest.mark.parametrize(
    "base_unit, goal, credit",
    [
        (1, 1, 3),  # stake 2 -> 3
        (3, 3, 9),  # stake 6 -> 9
        (0.5, 1.0, 2),  # stake 1.0 -> 2 (1.5 ties to even)
        (2.5, 3.0, 8),  # stake 5.0 -> 8 (7.5 ties to even)
    ],
)
def test_credit_is_whole_rounding_of_three_halves(base_unit, goal, credit):
    # goal == credit - stake exactly: one win reaches it, a credit one less would not
    assert goal == credit - 2 * base_unit
    assert simulate((base_unit, 100, goal, 1000), [20]) == ("yes", 1)


@pytest.mark.parametrize("base_unit", [0, 0.0, -1, -0.5, float("nan"), Decimal(0), False])
def test_base_unit_not_above_zero_is_refused_before_any_spin(base_unit):
    with bound("Oddsmill", Wheel()) as wheel:
        with pytest.raises(
            ValueError,
            match=r"^Quindle_Simulator\(\) argument 'base_unit' "
            r"must be greater than 0, not ",
        ) as raised:
            Quindle.Quindle_Simulator(base_unit, 100, 10, 50)
    assert repr(base_unit) in str(raised.value)
    assert wheel.drawn == 0


def test_each_spin_looks_up_oddsmill_and_spin_wheel_again():
    drawn = []

    def second_source():
        drawn.append("second")
        return 20

    def first_source():
        drawn.append("first")
        Quindle.Oddsmill = spin_source(replace_attribute)
        return 5

    def replace_attribute():
        drawn.append("replaced module")
        Quindle.Oddsmill.spin_wheel = second_source
        return 5

    with bound("Oddsmill", spin_source(first_source)):
        # stakes 2, 6, 18 lost; 18 * 3 won: 100 - 26 - 54 + 81 = 101
        assert Quindle.Quindle_Simulator(1, 100, 1, 200) == "yes"
    assert drawn == ["first", "replaced module", "second"]


def test_a_replaced_global_oddsmill_module_is_used():
    import Oddsmill

    assert Quindle.Oddsmill is Oddsmill
    with bound("Oddsmill", Wheel([30])) as wheel:
        assert Quindle.Quindle_Simulator(1, 100, 1, 10) == "yes"
    assert wheel.drawn == 1


def test_errors_from_the_spin_source_and_the_amounts_pass_through():
    def broken():
        raise OSError("wheel jammed")

    with bound("Oddsmill", spin_source(broken)):
        with pytest.raises(OSError, match="wheel jammed"):
            Quindle.Quindle_Simulator(1, 100, 1, 10)
    with bound("Oddsmill", types.SimpleNamespace()):
        with pytest.raises(AttributeError, match="spin_wheel"):
            Quindle.Quindle_Simulator(1, 100, 1, 10)
    assert assert_as_python((1, "100", 1, 10))[0][0] is TypeError
    assert assert_as_python((1, 100, 1, None))[0][0] is TypeError


@pytest.mark.parametrize(
    "spin",
    [
        13.0,
        12.5,
        36.0,
        36.5,
        np.int64(20),
        np.int8(5),
        Fraction(25),
        Decimal(13),
        True,
        2**70,
        -(2**70),
    ],
)
def test_spins_of_other_types_compare_as_in_python(spin):
    assert_as_python((1, 100, 3, 50), [spin, spin, spin, 20, 20, 20, 20])


@pytest.mark.parametrize(
    "args",
    [
        (Decimal("0.5"), Decimal("100.005"), Decimal("2.675"), Decimal("40")),
        (Fraction(1, 3), Fraction(1001, 10), 2, Fraction(7, 2)),
        (np.float64(0.35), np.float64(100.125), np.float64(2.675), np.float64(30)),
        (np.int64(1), np.int64(100), np.int64(7), np.int64(60)),
        (np.float32(0.5), 100, 3, 40),
        (True, 100, 5, 60),
        (1, True, 1, 10),
        (Decimal(1), 100.0, 5, 60),  # Decimal and float do not mix: TypeError
        (2**70, 2**75, 2**72, 2**74),  # beyond 64 bits from the start
        (1, 2**80 + 0.5, 3, 50),
        (0.5, float("inf"), 10, 40),
        (1.0, 100.0, float("nan"), 40.0),
        (1.0, 100.0, 10.0, float("inf")),
    ],
)
def test_other_number_types_follow_python(args):
    assert_as_python(args, seed=11)


@pytest.mark.parametrize(
    "args, spins",
    [
        # the tripled int stake passes 2**53, then 2**63, before the win
        ((1, 0, 1, 10**40), [0] * 45 + [20]),
        ((3, 7, 2, 10**40), [0] * 40 + [20, 0, 20]),
        # three times the stake passes 2**53 at a win, or 2**63 at a loss, mid-run
        ((1, 0, 1, 2**62), [0] * 33 + [20]),
        ((1, 0, 1, 2**62), [0] * 33 + [20, 0, 20]),
        ((2**61, 0, 2**61, 2**62), [0]),
        ((2**60, 0, 2**60, 2**62), [20, 20]),
        # the int balance plus goal passes 2**63 at the first loop test
        ((1, INT64_MAX - 10, 100, 50), None),
        ((1, -INT64_MAX, 5, 3), None),
        # an int beyond 2**53 meets a float
        ((0.5, 2**53 + 1, 3, 40), None),
        ((1, 2**62, 3.5, 40), None),
        # the float balance crosses 2**52 / 100, past which rounding needs the slow way
        ((1.0, 45035996273600.0, 200.0, 90.0), None),
        ((0.01, 45035996273704.9, 1.0, 1.0), None),
        ((1.0, 45035996273704.0, 10.0, 100.0), [20] * 12),
        ((0.25, 45035996273704.5, 5, 100), [20, 0, 20, 20, 20, 20, 20, 20, 20, 20]),
        # the float stake overflows: round(inf) raises OverflowError at the win
        ((1.0, 0, 1, float("inf")), [0] * 645 + [20]),
        ((1.0, 0, 1, float("inf")), [0] * 700),
    ],
)
def test_amounts_leaving_the_fast_range_mid_run(args, spins):
    assert_as_python(args, spins or (), seed=None if spins else 5)


def test_inf_stake_raises_overflow_as_python_does():
    result, _ = assert_as_python((1.0, 0, 1, float("inf")), [0] * 645 + [20])
    assert result == (OverflowError, "cannot convert float infinity to integer")
