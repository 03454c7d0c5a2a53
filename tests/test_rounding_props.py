"""Properties: the simulator's arithmetic and roundings against the same
expressions in Python, over random ints, floats and mixed amounts."""

import math

import pytest
from hypothesis import example, given, settings, strategies as st

import Quindle
from support.as_python import assert_as_python
from support.fake_host import bound
from support.wheels import spin_source

FAST_ROUNDING_LIMIT = 2**52 / 100

TIES = [
    0.125,
    0.375,
    2.675,
    1.005,
    1.015,
    1.025,
    100.004,
    100.005,
    0.005,
    0.015,
    0.045,
    2.5,
    0.5,
    1.5,
    8.345,
    1234567.125,
    45035996273704.955,
    FAST_ROUNDING_LIMIT,
    1e13 + 0.005,
    1e15 + 0.125,
    1e300,
    5e-324,
    1e-300,
    0.0049999999999999,
    0.004,
]


class FirstSpin(Exception):
    pass


def spins_at_all(base_unit, max_loss):
    """Whether a run from 0 with a positive goal draws a spin: it does exactly
    when 2 * base_unit <= round(max_loss, 2), since (0 - m) + s <= 0 has the
    sign of s - m in floating point."""

    def spin_wheel():
        raise FirstSpin

    with bound("Oddsmill", spin_source(spin_wheel)):
        try:
            Quindle.Quindle_Simulator(base_unit, 0, 1, max_loss)
        except FirstSpin:
            return True
    return False


def module_round2_is(x, expected):
    """round(x, 2) inside the module equals `expected` (> 0): at least it, and
    below the next double up."""
    return spins_at_all(expected / 2, x) and not spins_at_all(
        math.nextafter(expected, math.inf) / 2, x
    )


@pytest.mark.parametrize("x", TIES + [t * 3 for t in TIES[:12]] + [t + 1000 for t in TIES[:12]])
def test_two_decimal_rounding_of_ties_and_extremes(x):
    expected = round(x, 2)
    if expected > 0:
        assert module_round2_is(x, expected)
    else:
        assert not spins_at_all(5e-324, x)


@settings(max_examples=400, deadline=None)
@given(
    st.one_of(
        st.floats(min_value=1e-3, max_value=1e6),
        st.integers(1, 10**9).map(lambda k: k / 1000),  # three decimals: decimal ties
        st.integers(0, 10**7).map(lambda k: (k + 0.5) / 100),
        st.integers(1, 2**40).map(lambda k: k / 2**10),  # exact binary ties
        st.floats(min_value=1e10, max_value=1e16),  # across the fast range's edge
    )
)
def test_two_decimal_rounding_matches_python(x):
    expected = round(x, 2)
    if expected > 0:
        assert module_round2_is(x, expected)
    else:
        assert not spins_at_all(5e-324, x)


# ---- whole runs --------------------------------------------------------------


def money(draw, magnitude):
    """An int, a float, or a float with three decimals (to hit decimal ties)."""
    kind = draw(st.sampled_from(["int", "float", "cents", "mills"]))
    if kind == "int":
        return draw(st.integers(-magnitude, magnitude))
    if kind == "float":
        return draw(st.floats(-magnitude, magnitude))
    scale = 100 if kind == "cents" else 1000
    return draw(st.integers(-magnitude * scale, magnitude * scale)) / scale


@st.composite
def runs(draw):
    base_unit = draw(
        st.one_of(
            st.integers(1, 10**6),
            st.floats(0.005, 1e6),
            st.integers(1, 10**5).map(lambda k: k / 1000),
        )
    )
    initial_balance = money(draw, 10**9)
    # goal and loss limit in base units, at most 10^4, so that every run ends
    goal = draw(st.floats(-2, 10**4)) * base_unit
    max_loss = draw(st.floats(-2, 10**4)) * base_unit
    if draw(st.booleans()):
        goal = round(goal) if draw(st.booleans()) else round(goal, 3)
    if draw(st.booleans()):
        max_loss = round(max_loss) if draw(st.booleans()) else round(max_loss, 3)
    return base_unit, initial_balance, goal, max_loss


@settings(max_examples=300, deadline=None)
@given(runs(), st.integers(0, 2**32))
@example((1, 100, 1, 100), 0)
@example((0.1, 10, 1, 0.2), 1)
@example((0.35, 2.675, 1.005, 100.004), 2)
@example((1, 2**53 - 3, 50, 200), 3)
@example((0.01, 45035996273600.0, 200.0, 90.0), 4)
def test_runs_match_python(amounts, seed):
    assert_as_python(amounts, seed=seed)


@st.composite
def int_runs(draw):
    base_unit = draw(st.integers(1, 2**40))
    initial_balance = draw(
        st.one_of(
            st.integers(-(2**63), 2**63), st.integers(-(10**6), 10**6), st.integers(-(2**70), 2**70)
        )
    )
    goal = draw(st.integers(-2, 10**4)) * base_unit
    max_loss = draw(st.integers(-2, 10**4)) * base_unit
    return base_unit, initial_balance, goal, max_loss


@settings(max_examples=200, deadline=None)
@given(int_runs(), st.integers(0, 2**32))
def test_int_runs_match_python_across_the_64_bit_edge(amounts, seed):
    assert_as_python(amounts, seed=seed)
