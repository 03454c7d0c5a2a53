"""scan_n_numbers: the three modes, the window rules, the decision and the host calls of a pass."""

import _thread
import threading
import time
import types

import pytest

import Quindle

C, T, CUR, BAL, INIT, VER = "casino", "table", "USD", 100.0, 90.0, "v1"
STAKE = "Stake_us"


def scan(scan_times, option, last_numbers, just_start, casino=C):
    return Quindle.scan_n_numbers(
        casino, T, CUR, BAL, INIT, VER, scan_times, option, last_numbers, just_start
    )


def results_read(fake):
    return [place for _, _, place in fake.calls("result_check")]


def pass_start(casino=C):
    return [("can_I_bet", casino, T), ("is_there_a_difference", casino, T)]


ENTRY = [("save_last_results", C, T)]
CHIP_ON_BLACK = [
    ("get_base_units", C, T, CUR),
    ("click_at_base_unit", C, T, CUR, 1, BAL, INIT, VER),
    ("click_on_black", C, T),
    ("sleep", 0.1),
    ("click_at_undo", C, T, BAL, INIT),
]
PASS_END = [*CHIP_ON_BLACK, ("bet_time_closed", C, T)]


# ---- first scan and rolling mode -------------------------------------------------------------


@pytest.mark.parametrize("option", ["Second twelve", 2, 2.0, "Wait dozen/column", 7])
def test_first_scan_that_chooses_at_once(table, option):
    # 5, 30, 0: the second dozen and the first column missed three times; 7 takes code 2.
    fake = table([17, 5, 30, 0])
    caller_list = []
    assert scan(3, option, caller_list, True) == (2, [0, 30, 5])
    assert fake.log == [
        *ENTRY,
        *pass_start(),
        ("result_check", C, T, 3),
        ("result_check", C, T, 2),
        ("result_check", C, T, 1),
    ]
    assert caller_list == [5, 30, 0]  # appended to, oldest first, before the reversal


@pytest.mark.parametrize("option, just_start", [("First twelve", True), (1, 1)])
def test_first_scan_without_target_ends_its_pass_then_rolls(table, option, just_start):
    fake = table([5, 30, 0], spins=[14])
    caller_list = []
    code, window = scan(3, option, caller_list, just_start)
    assert (code, window) == (1, [14, 0, 30])
    assert fake.log == [
        *ENTRY,
        *pass_start(),
        ("result_check", C, T, 3),
        ("result_check", C, T, 2),
        ("result_check", C, T, 1),
        *PASS_END,
        *pass_start(),
        ("result_check", C, T, 1),
    ]
    assert caller_list == [5, 30, 0] and window is not caller_list


def test_rolling_call_reads_place_one_and_prefers_the_lowest_code(table):
    # [14, 0, 30]: the first dozen and the first column both missed three times.
    fake = table([5, 30, 0, 14], differences=[False])
    caller_list = [0, 30, 5]
    code, window = scan(3, "Wait dozen/column", caller_list, False)
    assert (code, window) == (1, [14, 0, 30])
    assert fake.log == [*ENTRY, *pass_start(), ("result_check", C, T, 1)]
    assert caller_list == [0, 30, 5] and window is not caller_list


def test_counter_above_scan_times_does_not_choose(table):
    # The window keeps its length 4; its first count of 4 misses is not 2.
    fake = table([0], spins=[1, 0, 0], differences=[False, True, 0, True])
    caller_list = [0, 0, 0, 0]
    assert scan(2, "First twelve", caller_list, False) == (1, [0, 0, 1, 0])
    assert results_read(fake) == [1, 1, 1, 1]
    assert caller_list == [0, 0, 0, 0]


@pytest.mark.parametrize(
    "start, history, spins, scan_times, option, expected",
    [
        ([], [0], [0, 0], 3, 7, (1, [0, 0, 0])),
        ([13], [5], [], 2, "Third twelve", (3, [5, 13])),
    ],
)
def test_short_rolling_window_grows_until_full(
    table, start, history, spins, scan_times, option, expected
):
    fake = table(history, spins=spins)
    assert scan(scan_times, option, start, False) == expected
    assert results_read(fake) == [1] * (len(spins) + 1)


@pytest.mark.parametrize(
    "option, history, spins, expected",
    [
        ("Second twelve", [5], [], (2, [5])),
        ("First twelve", [5], [14], (1, [14])),
        (7, [0], [], (1, [0])),
    ],
)
def test_scan_times_one_chooses_on_the_first_miss(table, option, history, spins, expected):
    table(history, spins=spins)
    assert scan(1, option, [], True) == expected


# ---- Stake_us ------------------------------------------------------------------------------


def stake_pass(difference, *reads, chooses=False):
    calls = [*pass_start(STAKE)]
    if difference:
        calls.append(("save_last_results", STAKE, T))
    calls += [("result_check", STAKE, T, 1) for _ in reads]
    if not chooses:
        calls.append(("bet_time_closed", STAKE, T))
    return calls


@pytest.mark.parametrize("option", ["Third twelve", "Wait dozen/column"])
def test_stake_us_first_call_grows_the_callers_list(table, option):
    fake = table([7], spins=[None, None, 20], differences=[True, False, 0, 1])
    caller_list = []
    code, window = scan(2, option, caller_list, True, casino=STAKE)
    assert (code, window) == (3, [20, 7])
    assert fake.log == [
        ("save_last_results", STAKE, T),
        *stake_pass(True, 7),
        *stake_pass(False),
        *stake_pass(0),
        *stake_pass(1, 20, chooses=True),
    ]
    assert caller_list == [7, 20] and window is not caller_list


def test_stake_us_rolls_once_full_without_pushing_twice(table):
    # [20, 7] does not choose the first dozen; the next change gives [30, 20], which does.
    fake = table([7], spins=[20, None, 30], differences=[False, True, "", True])
    caller_list = []
    assert scan(2, "First twelve", caller_list, True, casino=STAKE) == (1, [30, 20])
    assert results_read(fake) == [1, 1, 1]
    assert caller_list == [7, 20]


def test_stake_us_later_call_with_full_window(table):
    fake = table([20, 7, 13], differences=[True])
    caller_list = [20, 7]
    code, window = scan(2, 1, caller_list, False, casino=STAKE)
    assert (code, window) == (1, [13, 20])
    assert fake.log == [("save_last_results", STAKE, T), *stake_pass(True, 13, chooses=True)]
    assert caller_list == [20, 7] and window is not caller_list


# ---- refused calls -------------------------------------------------------------------------


@pytest.mark.parametrize(
    "change, error",
    [
        (dict(option=0), ValueError),
        (dict(option=8), ValueError),
        (dict(option="FTW Dozen"), ValueError),
        (dict(option="first twelve"), ValueError),
        (dict(option=None), ValueError),
        (dict(scan_times=0), ValueError),
        (dict(scan_times=-1), ValueError),
        (dict(scan_times=-(10**30)), ValueError),
        (dict(scan_times=3.0), TypeError),
        (dict(scan_times="3"), TypeError),
        (dict(scan_times=None), TypeError),
        (dict(last_numbers=(1, 2)), TypeError),
        (dict(casino=STAKE, last_numbers=[1, 2, 3], just_start=False), ValueError),
        (dict(casino=STAKE, last_numbers=[1, 2], just_start=True), ValueError),
        (dict(casino=STAKE, last_numbers=[1, 2, 3], just_start=True), ValueError),
    ],
)
def test_calls_that_could_never_choose_are_refused_before_any_host_call(table, change, error):
    fake = table([1, 2, 3])
    arguments = dict(
        casino=C,
        table=T,
        currency=CUR,
        balance=BAL,
        initial_balance=INIT,
        version=VER,
        scan_times=2,
        option=1,
        last_numbers=[],
        just_start=True,
    )
    arguments.update(change)
    with pytest.raises(error):
        Quindle.scan_n_numbers(**arguments)
    assert fake.log == []


def test_host_error_ends_the_scan(table):
    fake = table([1, 2, 3])
    fake.answers["click_on_black"] = [ConnectionError("screen lost")]
    with pytest.raises(ConnectionError, match="screen lost"):
        scan(3, "First twelve", [], True)
    assert fake.names()[-2:] == ["click_at_base_unit", "click_on_black"]


@pytest.mark.timeout(60)  # only a guard against a hang
def test_ctrl_c_ends_a_scan_that_waits(monkeypatch):
    # Builtins only, so no Python code of the test runs inside the loop: only the
    # scan's own signal check can stop it. The first dozen is never missed.
    # casino 1 and table 3: result_check = min(...) is 1, get_base_units = range(1, 3, ...).
    host = types.SimpleNamespace(
        result_check=min,
        get_base_units=range,
        **{
            name: max
            for name in (
                "save_last_results",
                "can_I_bet",
                "is_there_a_difference",
                "click_at_base_unit",
                "click_on_black",
                "click_at_undo",
                "bet_time_closed",
            )
        },
    )
    monkeypatch.setattr(Quindle, "Velmora", host)
    # A real sleep lets the timer thread run.
    monkeypatch.setattr(Quindle, "time", time)
    timer = threading.Timer(0.2, _thread.interrupt_main)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            Quindle.scan_n_numbers(1, 3, 1, 100.0, 90.0, 1, 2, "First twelve", [], False)
    finally:
        timer.cancel()
