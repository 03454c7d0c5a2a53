"""The miss counters of the six targets, read back through the table scan.

A rolling scan with a window longer than `scan_times` counts the whole window
and chooses target k in its first pass exactly when k's counter equals
`scan_times`, so trying every `scan_times` reads each counter.
"""

import decimal
import fractions
import math

import numpy
import pytest

import Quindle
from support.fake_host import TableClosed

CODES = range(1, 7)


@pytest.fixture
def misses(table):
    def count(*oldest_first):
        """The six counters after applying the numbers, oldest first."""
        window = list(reversed(oldest_first))
        table([window[0]])  # the latest result; no spin lands, so pass 2 ends the call
        counters = []
        for code in CODES:
            chosen = []
            for scan_times in range(1, len(window) + 1):
                # The scan pushes the latest result in front and drops the placeholder.
                last_numbers = window[1:] + ["dropped"]
                try:
                    result = Quindle.scan_n_numbers(
                        "c", "t", "EUR", 10, 10, 1, scan_times, code, last_numbers, False
                    )
                except TableClosed:
                    continue
                assert result == (code, window)
                chosen.append(scan_times)
            assert len(chosen) <= 1
            counters.append(chosen[0] if chosen else 0)
        return tuple(counters)

    return count


def test_a_number_resets_its_dozen_and_column_and_counts_the_rest(misses):
    for number in range(1, 37):
        dozen = (number - 1) // 12 + 1
        column = (number - 1) % 3 + 4
        expected = tuple(0 if code in (dozen, column) else 1 for code in CODES)
        assert misses(number) == expected, number


@pytest.mark.parametrize(
    "numbers, expected",
    [
        ((0,), (1, 1, 1, 1, 1, 1)),
        ((13, 0), (2, 1, 2, 1, 2, 2)),  # 0 raises all six, resets none
        ((0, 36), (2, 2, 0, 2, 2, 0)),
        ((0, 13), (2, 0, 2, 0, 2, 2)),
        ((5, 0, 0), (2, 3, 3, 3, 2, 3)),
        ((0, 0, 0, 0), (4, 4, 4, 4, 4, 4)),
        ((1, 2, 3, 4, 25), (1, 5, 0, 0, 3, 2)),
    ],
)
def test_counting_a_window(misses, numbers, expected):
    assert misses(*numbers) == expected


@pytest.mark.parametrize(
    "value", [37, -1, 12.5, math.nan, math.inf, 10**30, "x", "5", None, [5], object()]
)
def test_a_value_off_the_wheel_changes_no_counter(misses, value):
    assert misses(0, 13, value) == misses(0, 13)


@pytest.mark.parametrize(
    "value, number",
    [
        (20.0, 20),
        (True, 1),
        (False, 0),
        (-0.0, 0),
        (decimal.Decimal(13), 13),
        (fractions.Fraction(72, 2), 36),
        (numpy.int64(7), 7),
        (numpy.float64(24.0), 24),
        (complex(5, 0), 5),
    ],
)
def test_a_value_counts_as_the_number_it_equals(misses, value, number):
    assert misses(0, value) == misses(0, number)


def test_an_error_in_a_results_equality_reaches_the_caller(misses):
    class Unreadable:
        def __eq__(self, other):
            raise ArithmeticError("cannot compare")

    with pytest.raises(ArithmeticError, match="cannot compare"):
        misses(0, Unreadable())
