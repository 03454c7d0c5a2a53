"""get_corresponding_n: the dozen or column an FTW option follows, and the polling past zeros."""

import numpy as np
import pytest

import Quindle
from support.fake_host import NoHost


@pytest.fixture
def no_host(monkeypatch):
    monkeypatch.setattr(Quindle, "Velmora", NoHost())


@pytest.mark.parametrize(
    "results, option, check, given, expected, places",
    [
        *[
            ((0, 17, 30), option, check, 99, code, [1, 2])
            for option, code in [("FTW Dozen", 2), ("FTW Column", 5)]
            for check in (True, 1, 1.0)
        ],
        # results equal to zero are polled past too
        ((0.0, 0, 36), "FTW Column", True, 0, 6, [1, 2, 3]),
        ((False, 0, 36), "FTW Column", True, 0, 6, [1, 2, 3]),
        # a non-zero latest result is one host call
        ((25,), "FTW Dozen", True, 0, 3, [1]),
    ],
)
def test_check_polls_past_zeros(history, results, option, check, given, expected, places):
    host = history(*results)
    assert Quindle.get_corresponding_n(option, "c", "t", check, given) == expected
    assert host.calls("result_check") == [("c", "t", place) for place in places]


@pytest.mark.parametrize(
    "result, dozen, column",
    [
        (1, 1, 4),
        (12, 1, 6),
        (13, 2, 4),
        (24, 2, 6),
        (25, 3, 4),
        (35, 3, 5),
        (36, 3, 6),
        (20.0, 2, 5),
        (True, 1, 4),
        (np.int64(20), 2, 5),
    ],
)
def test_given_result_maps_without_host_call(no_host, result, dozen, column):
    for check in (False, 0, "yes", 2, None):  # only check == True reads the table
        assert Quindle.get_corresponding_n("FTW Dozen", "c", "t", check, result) == dozen
        assert Quindle.get_corresponding_n("FTW Column", "c", "t", check, result) == column
    assert type(Quindle.get_corresponding_n("FTW Dozen", "c", "t", False, result)) is int


def test_every_number_maps_into_its_own_set(no_host):
    dozens = {1: range(1, 13), 2: range(13, 25), 3: range(25, 37)}
    columns = {4: range(1, 35, 3), 5: range(2, 36, 3), 6: range(3, 37, 3)}
    for number in range(1, 37):
        assert number in dozens[Quindle.get_corresponding_n("FTW Dozen", 0, 0, False, number)]
        assert number in columns[Quindle.get_corresponding_n("FTW Column", 0, 0, False, number)]


@pytest.mark.parametrize("result", [0, 0.0, False, np.int64(0)])
def test_a_zero_result_has_no_dozen_or_column(no_host, result):
    for option in ("FTW Dozen", "FTW Column"):
        assert Quindle.get_corresponding_n(option, "c", "t", False, result) is None


@pytest.mark.parametrize("result", [37, -1, 12.5, float("nan"), "x", "20", None, [5], 10**30])
def test_a_result_that_is_no_wheel_number_is_refused(no_host, result):
    for option in ("FTW Dozen", "FTW Column"):
        with pytest.raises(ValueError) as raised:
            Quindle.get_corresponding_n(option, "c", "t", False, result)
        assert repr(result) in str(raised.value)


def test_a_polled_result_that_is_no_wheel_number_is_refused(history):
    host = history(0, "17")
    with pytest.raises(ValueError, match="'17'"):
        Quindle.get_corresponding_n("FTW Dozen", "c", "t", True, 0)
    assert host.count("result_check") == 2


@pytest.mark.parametrize("option", ["First twelve", 1, "ftw dozen", None])
def test_other_options_give_none_after_the_host_was_asked(history, option):
    host = history(0, 8)
    assert Quindle.get_corresponding_n(option, "c", "t", True, 5) is None
    assert host.count("result_check") == 2
    assert Quindle.get_corresponding_n(option, "c", "t", False, 5) is None
    assert Quindle.get_corresponding_n(option, "c", "t", False, "no number") is None
    assert host.count("result_check") == 2


def test_polling_is_bounded(history):
    host = history()  # nothing but zeros
    with pytest.raises(RuntimeError, match="latest 100 places"):
        Quindle.get_corresponding_n("FTW Dozen", "c", "t", True, 0)
    assert host.calls("result_check") == [("c", "t", place) for place in range(1, 101)]


def test_host_error_ends_the_call(fake_host):
    fake_host({"result_check": [ConnectionError("no screen")]})
    with pytest.raises(ConnectionError):
        Quindle.get_corresponding_n("FTW Dozen", "c", "t", True, 0)
