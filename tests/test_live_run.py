"""Quindle_Strategy on a scripted fake host: set-up, rounds, end of run."""

import datetime
import json
import operator
import types

import pytest

import Quindle
from support.c_level import C_TIME
from support.clock import frozen_datetime
from support.fake_host import HostError, after, more_than_scripted

pytestmark = pytest.mark.timeout(60)

C, T, CURRENCY, VERSION, TO_ADDR = "Casino", "Table 1", "EUR", "v2", "me@example.org"
STRATEGY = "Quindle"
DEFAULT_SENDER = "quindle-reports@localhost"
REAL_GET_CORRESPONDING_N = Quindle.get_corresponding_n
LATEST_NON_ZERO = 14  # what the stand-in get_corresponding_n reads from the table


def corresponding(option, casino, table, check, result):
    """get_corresponding_n's mapping, on the table's latest non-zero number when checking."""
    number = LATEST_NON_ZERO if check else result
    return (number - 1) // 12 + 1 if option == "FTW Dozen" else (number - 1) % 3 + 4


@pytest.fixture
def host(fake_host, form_file, monkeypatch):
    """A fake host that also stands in for scan_n_numbers and get_corresponding_n,
    with the sleeps in its log; a result or a scan more than scripted fails the test."""
    host = fake_host(
        log_sleeps=True,
        defaults={
            "result_check": more_than_scripted,
            "scan_n_numbers": more_than_scripted,
            "get_corresponding_n": corresponding,
        },
    )
    monkeypatch.setattr(Quindle, "datetime", frozen_datetime(datetime.datetime(2025, 3, 7, 18, 30)))
    monkeypatch.setattr(Quindle, "scan_n_numbers", host.scan_n_numbers)
    monkeypatch.setattr(Quindle, "get_corresponding_n", host.get_corresponding_n)
    monkeypatch.delenv("QUINDLE_FROM_ADDR", raising=False)
    return host


def stop_at(n):
    """A chip-request script: the n-th request ends the run with a HostError."""
    return after(n - 1)


def play(number, *, base_unit=1, initial_balance=100, goal=1000, max_loss=1000, live=False):
    return Quindle.Quindle_Strategy(
        C, T, CURRENCY, base_unit, initial_balance, goal, max_loss, number, TO_ADDR, VERSION, live
    )


def stakes(host):
    return [args[3] for args in host.calls("find_best_combination")]


def record(host):
    (saved,) = host.calls("save_data")
    return saved[0]


def final_balance(host):
    return host.calls("save_balance")[1][0][-1]


# ---- one short run, every call ------------------------------------------


def test_short_run_makes_exactly_these_calls(host):
    host.answers["result_check"] = [20, 7]  # a miss, then a hit on the first dozen
    assert play([1, 0, [1, 2, 4]], goal=2, max_loss=10, live=True) is None
    bet = lambda spins, balances, stake: [  # noqa: E731
        ("update_graph", STRATEGY, spins, balances, stake),
        ("keep_alive",),
    ]
    expected = [
        ("max_bets", C, T),
        ("is_light", C, T),
        ("Plotvane", "Live Stats", STRATEGY, "assets/Velmora_logo.ico", 100),
        *bet([0], [100], 0),
        # round 1: stake 1, miss
        ("find_best_combination", C, T, CURRENCY, 1, VERSION),
        ("can_I_bet", C, T),
        *bet([0], [100], 1),
        ("sleep", 0.01),
        ("click_at_base_unit", C, T, CURRENCY, 1, 100, 100, VERSION),
        ("click_on_twelve", C, T, 1),
        ("sleep", 0.01),
        ("sleep", 1.0),
        ("bet_time_closed", C, T),
        ("can_I_bet", C, T),
        ("result_check", C, T, 1),
        # round 2: stake 2 as two 1-chips, hit: 99 - 2 + 6
        ("find_best_combination", C, T, CURRENCY, 2, VERSION),
        ("can_I_bet", C, T),
        *bet([0, 1], [100, 99], 2),
        ("sleep", 0.01),
        ("click_at_base_unit", C, T, CURRENCY, 1, 99, 100, VERSION),
        ("click_on_twelve", C, T, 1),
        ("sleep", 0.01),
        ("click_on_twelve", C, T, 1),
        ("sleep", 0.01),
        ("sleep", 1.0),
        ("bet_time_closed", C, T),
        ("can_I_bet", C, T),
        ("result_check", C, T, 1),
        # end of run: 103 >= 100 + 2
        *bet([0, 1, 2], [100, 99, 103], 0),
        ("format_time", 2),
        ("save_balance", [0, 1, 2]),
        ("save_balance", [100, 99, 103]),
        ("save_data", ["07/03/2025", C, STRATEGY, 1, 100, 2, 103, "Won", "2 s"]),
        (
            "send_email",
            C,
            T,
            TO_ADDR,
            "Won",
            CURRENCY,
            1,
            100,
            103,
            2,
            "2 s",
            STRATEGY,
            {"from_addr": DEFAULT_SENDER},
        ),
        ("run",),
    ]
    assert host.log == expected


def test_chart_and_host_get_the_runs_own_lists(host):
    updates, saved = [], []  # the lists themselves, not the log's copies
    host.defaults["update_graph"] = lambda name, spins, balances, stake: updates.append(
        (spins, balances)
    )
    host.defaults["save_balance"] = saved.append
    host.answers["result_check"] = [20, 7]
    play([1, 0, [1, 2, 4]], goal=2, max_loss=10, live=True)
    assert host.count("Plotvane") == 1
    spins, balances = updates[1]
    assert all(s is spins and b is balances for s, b in updates[1:])
    assert saved == [spins, balances]
    assert saved[0] is spins and saved[1] is balances
    # The set-up point is a list of its own.
    assert updates[0][0] is not spins


def test_chart_off_calls_no_chart_operation_and_mail_is_last(host):
    host.answers["result_check"] = [20, 7]
    play([1, 0, [1, 2, 4]], goal=2, max_loss=10, live=False)
    names = host.names()
    assert not {"Plotvane", "update_graph", "keep_alive", "run"} & set(names)
    assert names[-5:] == ["format_time", "save_balance", "save_balance", "save_data", "send_email"]


# ---- settings --------------------------------------------------------------


def write_form(form_file, **fields):
    form_file.write_text(json.dumps(fields))
    return form_file


def test_form_settings_second_column_wait_3_progression_1_2_4(host, form_file):
    form = write_form(
        form_file,
        option_menu_quindle="Second column",
        qlWait="3",
        QL_progs="1,2,4",
        other="ignored",
    )
    host.answers["scan_n_numbers"].append((5, [1, 3, 6]))
    host.answers["result_check"] = [2]  # second column: a hit, 100 - 1 + 3
    play(0, goal=2)
    (scan,) = host.calls("scan_n_numbers")
    assert scan == (C, T, CURRENCY, 100, 100, VERSION, 3, 5, [], 1)
    assert host.calls("click_on_column") == [(C, T, 2)]
    assert record(host)[6] == 102
    assert form.read_text() == ""  # consumed


@pytest.mark.parametrize(
    "stored, scanned",
    [
        ("", False),
        (" ", False),
        (None, False),
        (False, False),
        (0, False),
        ("0", False),
        ("3", True),
        (" 2 ", True),
    ],
)
def test_form_wait_values(host, form_file, stored, scanned):
    write_form(form_file, option_menu_quindle="First twelve", qlWait=stored, QL_progs="1")
    host.answers["scan_n_numbers"].append((1, [20, 30]))
    host.answers["result_check"] = [5]
    play(0, goal=2)
    scans = host.calls("scan_n_numbers")
    assert bool(scans) == scanned
    if scanned:
        assert scans[0][6] == int(stored)


def test_settings_sequence_skips_the_form_file(host, form_file):
    form_file.parent.rmdir()  # a run that looked for the form would make this folder
    host.answers["result_check"] = [5]
    play([1, 0, [1]], goal=2)
    assert not form_file.parent.exists()


@pytest.mark.parametrize(
    "number, placed",
    [
        (["Second twelve", 0, [1]], ("click_on_twelve", (C, T, 2))),
        (["Third column", 0, [1]], ("click_on_column", (C, T, 3))),
        ([4, 0, [1]], ("click_on_column", (C, T, 1))),
        ((3, 0, (1,)), ("click_on_twelve", (C, T, 3))),
    ],
)
def test_first_target_of_a_sequence(host, number, placed):
    host.answers["result_check"] = [0]
    host.answers["find_best_combination"] = stop_at(2)
    with pytest.raises(HostError):
        play(number)
    assert host.calls(placed[0]) == [placed[1]]
    assert not host.calls("scan_n_numbers")


def test_amounts_are_rounded_once_at_set_up(host):
    play([1, 0, [1]], initial_balance=100.004, goal=10.006, max_loss=0.5, live=True)
    assert host.log[2] == ("Plotvane", "Live Stats", STRATEGY, "assets/Velmora_logo.ico", 100.0)
    saved = record(host)
    assert saved[3:7] == [1, 100.0, 10.01, 100.0]
    assert host.calls("save_balance")[1] == ([100.0],)


# ---- rejected settings -------------------------------------------------------


@pytest.mark.parametrize(
    "number, base_unit, named",
    [
        ([0, 0, [1]], 1, "0"),
        ([8, 0, [1]], 1, "8"),
        ([True, 0, [1]], 1, "True"),
        ([1.0, 0, [1]], 1, "1.0"),
        (["first twelve", 0, [1]], 1, "'first twelve'"),
        ([None, 0, [1]], 1, "None"),
        ([7, 0, [1]], 1, "0"),
        (["Wait dozen/column", -1, [1]], 1, "-1"),
        ([1, 0, []], 1, "[]"),
        ([1, 0, [1, 0, 2]], 1, "0"),
        ([1, 0, [2, -4]], 1, "-4"),
        ([1, 0, [1]], 0, "0"),
        ([1, 0, [1]], -0.5, "-0.5"),
    ],
)
def test_unusable_settings_are_refused_before_any_host_call(host, number, base_unit, named):
    with pytest.raises(ValueError, match=r"^Quindle_Strategy\(\) ") as raised:
        play(number, base_unit=base_unit)
    assert str(raised.value).endswith(f", not {named}")
    assert host.log == []


@pytest.mark.parametrize(
    "fields, named",
    [
        (
            {"option_menu_quindle": "Fourth twelve", "qlWait": "", "QL_progs": "1"},
            "'Fourth twelve'",
        ),
        ({"qlWait": "", "QL_progs": "1"}, "None"),
        ({"option_menu_quindle": "Wait dozen/column", "qlWait": "", "QL_progs": "1"}, "0"),
        ({"option_menu_quindle": "First twelve", "qlWait": "", "QL_progs": " , "}, "[]"),
    ],
)
def test_unusable_form_settings_are_refused(host, form_file, fields, named):
    write_form(form_file, **fields)
    with pytest.raises(ValueError, match=r"^Quindle_Strategy\(\) ") as raised:
        play(0)
    assert str(raised.value).endswith(f", not {named}")
    assert host.log == []


@pytest.mark.parametrize("label", ["FTW Dozen", "FTW Column"])
def test_ftw_ignores_its_wait_count(host, label):
    host.answers["result_check"] = [0]
    host.answers["find_best_combination"] = stop_at(2)
    with pytest.raises(HostError):
        play([label, 5, [1]])
    assert not host.calls("scan_n_numbers")
    assert host.calls("get_corresponding_n")[0] == (label, C, T, True, 0)


@pytest.mark.parametrize(
    "label, stale",
    [
        ("FTW Column", "4"),
        ("FTW Column", "2.5"),
        ("FTW Dozen", "1e1"),
        ("FTW Dozen", "abc"),
        ("FTW Column", [3]),
    ],
)
def test_ftw_label_from_the_form_ignores_a_stale_wait(host, form_file, label, stale):
    write_form(form_file, option_menu_quindle=label, qlWait=stale, QL_progs="1")
    host.answers["result_check"] = [0]
    host.answers["find_best_combination"] = stop_at(2)
    with pytest.raises(HostError):
        play(0)
    assert not host.calls("scan_n_numbers")
    # 14 is in the second dozen and in the second column.
    click = "click_on_twelve" if label == "FTW Dozen" else "click_on_column"
    assert host.calls(click) == [(C, T, 2)]


@pytest.mark.parametrize("label", ["Wait dozen/column", "First twelve"])
@pytest.mark.parametrize("wait", ["2.5", "1e1", "abc", [3], 1e400])
def test_unreadable_form_wait_is_refused_by_name_after_the_form_was_consumed(
    host, form_file, label, wait
):
    form = write_form(form_file, option_menu_quindle=label, qlWait=wait, QL_progs="1")
    with pytest.raises(ValueError, match="qlWait") as raised:
        play(0)
    assert repr(wait) in str(raised.value)
    assert form.read_text() == "" and host.log == []


# ---- light table -------------------------------------------------------------


def test_light_table_mutes_and_speaks_once_and_polls_with_pauses(host):
    host.answers["is_light"] = [True, True, True, False]
    play([1, 0, [1]], max_loss=0.5)
    assert host.log[:12] == [
        ("max_bets", C, T),
        ("is_light", C, T),
        ("mute", C, T),
        ("speak_message",),
        ("sleep", 7.0),
        ("speak_message",),
        ("sleep", 0.1),
        ("is_light", C, T),
        ("sleep", 0.1),
        ("is_light", C, T),
        ("sleep", 0.1),
        ("is_light", C, T),
    ]
    assert host.log[12][0] == "format_time"


# ---- rounds ------------------------------------------------------------------


@pytest.mark.parametrize(
    "number_read, next_stake",
    [
        (5, 1),  # hit: 100 - 1 + 3 (the balance: test_settled_balance_reaches_the_record)
        (20, 2),  # miss
    ],
)
def test_hit_and_miss_arithmetic(host, number_read, next_stake):
    host.answers["result_check"] = [number_read]
    host.answers["find_best_combination"] = stop_at(2)
    with pytest.raises(HostError):
        play([1, 0, [1, 2, 4]])
    assert stakes(host) == [1, next_stake]


@pytest.mark.parametrize(
    "base_unit, number_read, goal, expected",
    [
        (1, 5, 2, 102),
        (1, 20, 2, 99),
        (1.004, 5, 2, 102.0),  # booked 1.0, credited 3 x 1 x 1.0: both from the rounded unit
        (0.1, 5, 0.2, 100.2),  # float sums rounded to cents
    ],
)
def test_settled_balance_reaches_the_record(host, base_unit, number_read, goal, expected):
    host.answers["result_check"] = [number_read]
    # The run ends as soon as the balance moved: the goal reached or a loss limit of 1.
    play([1, 0, [1, 2, 4]], base_unit=base_unit, goal=goal, max_loss=1)
    assert record(host)[6] == expected


def test_progression_wraps_after_its_last_step(host):
    host.answers["result_check"] = [20, 20, 20, 20]
    host.answers["find_best_combination"] = stop_at(5)
    with pytest.raises(HostError):
        play([1, 0, [1, 2, 3]])
    assert stakes(host) == [1, 2, 3, 1, 2]


@pytest.mark.parametrize("target", [1, 2, 3, 4, 5, 6])
def test_zero_is_a_miss_for_every_target(host, target):
    host.answers["result_check"] = [0]
    play([target, 0, [1, 2]], max_loss=1)
    assert stakes(host) == [1]
    assert final_balance(host) == 99


@pytest.mark.parametrize(
    "target, winners",
    [
        (1, range(1, 13)),
        (2, range(13, 25)),
        (3, range(25, 37)),
        (4, range(1, 35, 3)),
        (5, range(2, 36, 3)),
        (6, range(3, 37, 3)),
    ],
)
def test_each_target_wins_on_exactly_its_numbers(host, target, winners):
    # One long run on a fixed target: every number 1-36 once, stake 1 throughout.
    host.answers["result_check"] = list(range(1, 37))
    host.answers["find_best_combination"] = stop_at(37)
    with pytest.raises(HostError):
        play([target, 0, [1]])
    balances = [args[4] for args in host.calls("click_at_base_unit")]
    # The balance before round k + 1 tells how number k was settled (36 is not seen).
    won = [
        n for n, before, after in zip(range(1, 36), balances, balances[1:]) if after - before == 2
    ]
    lost = [
        n for n, before, after in zip(range(1, 36), balances, balances[1:]) if after - before == -1
    ]
    assert won == [w for w in winners if w < 36]
    assert len(won) + len(lost) == 35


def test_stake_above_the_table_limit_stops_before_the_first_call(host):
    host.defaults["max_bets"] = [1, 2, 3, 4, 6, 0.5, 10]
    play([1, 0, [1]], live=True)
    assert host.calls("find_best_combination") == []
    assert record(host)[7] == "Table Limit"
    assert host.calls("save_balance") == [([0],), ([100],)]


def test_stake_exactly_at_the_loss_floor_is_still_placed(host):
    host.answers["result_check"] = [20, 20]
    play([1, 0, [1, 2]], max_loss=3)  # floor 97: stakes 1 and 2 fit, the next 1 does not
    assert stakes(host) == [1, 2]
    assert record(host)[6:8] == [97, "Lost"]


def test_table_test_uses_the_unrounded_stake_and_the_outcome_the_rounded(host):
    # 1.004 is above a limit of 1.002, its rounding 1.0 is not.
    host.defaults["max_bets"] = [1, 2, 3, 4, 6, 1.002, 10]
    play([1, 0, [1]], base_unit=1.004)
    assert host.calls("find_best_combination") == []
    assert record(host)[7] == "Tied"


@pytest.mark.parametrize(
    "closed, can_bet, asked_after_closing",
    [
        ([False], [], 0),  # betting never closed
        ([True], [True, False], 1),  # closed, but no new betting time
    ],
)
def test_no_spin_seen_keeps_the_stake_booked_and_the_step(
    host, closed, can_bet, asked_after_closing
):
    host.answers["bet_time_closed"] = closed
    host.answers["can_I_bet"] = can_bet
    host.answers["result_check"] = [20]
    host.answers["find_best_combination"] = stop_at(3)
    with pytest.raises(HostError):
        play([1, 0, [1, 2]])
    names = host.names()
    first_round = names[names.index("bet_time_closed") : names.index("find_best_combination", 3)]
    assert first_round.count("can_I_bet") == asked_after_closing
    # The same step again, against the balance that still has the first stake booked.
    assert stakes(host) == [1, 1, 2]
    assert [args[4] for args in host.calls("click_at_base_unit")] == [100, 99]
    assert len(host.calls("result_check")) == 1


@pytest.mark.parametrize(
    "window, after_miss",
    [
        ([1, 2, 3, 4, 5], [20, 1, 2, 3, 4]),
        ([], [20]),
    ],
)
def test_window_after_a_miss_keeps_its_length(host, window, after_miss):
    host.answers["scan_n_numbers"].extend([(1, window), (1, [9])])
    host.answers["result_check"] = [20, 7, 20]  # miss, then a hit: the next round scans again
    host.answers["find_best_combination"] = stop_at(4)
    with pytest.raises(HostError):
        play([7, 2, [1, 2]])
    first, second = host.calls("scan_n_numbers")
    assert first[8:] == ([], 1)
    assert second[8:] == (after_miss, 0)
    assert first[7] == second[7] == 7


def test_scan_chooses_again_only_after_a_hit(host):
    host.answers["scan_n_numbers"].extend([(2, [1, 2]), (6, [13, 14])])
    host.answers["result_check"] = [1, 14, 3]  # miss, hit on dozen 2, then column 6 hit
    play([7, 2, [1, 2]], goal=4)
    assert len(host.calls("scan_n_numbers")) == 2
    assert host.calls("click_on_twelve") == [(C, T, 2)] * 3
    assert host.calls("click_on_column") == [(C, T, 3)]


@pytest.mark.parametrize("answer", [None, 0, 7, "First twelve"])
def test_a_scan_answer_that_is_no_dozen_or_column_stops_before_any_chip(host, answer):
    host.answers["scan_n_numbers"].append((answer, [1, 2]))
    with pytest.raises(ValueError, match="target must be a dozen or column code, not "):
        play([7, 2, [1]])
    names = host.names()
    assert names[-1] == "sleep" and "click_at_base_unit" not in names


def test_ftw_follows_every_non_zero_number(host):
    host.answers["result_check"] = [0, 30, 7]  # the first bet follows LATEST_NON_ZERO
    host.answers["find_best_combination"] = stop_at(4)
    with pytest.raises(HostError):
        play(["FTW Dozen", 0, [1, 2, 4]])
    assert host.calls("get_corresponding_n") == [
        ("FTW Dozen", C, T, True, 0),  # first bet: the table's latest non-zero number
        ("FTW Dozen", C, T, False, 30),  # after the 0 nothing is asked
        ("FTW Dozen", C, T, False, 7),
    ]
    assert host.calls("click_on_twelve") == [(C, T, 2)] * 3 + [(C, T, 3)] * 4


@pytest.mark.parametrize("read", ["abc", None, [5], 37, 2.5])
def test_ftw_run_stops_at_a_read_that_is_no_wheel_number(host, monkeypatch, read):
    monkeypatch.setattr(Quindle, "get_corresponding_n", REAL_GET_CORRESPONDING_N)
    host.answers["result_check"] = [14, read]  # the first bet's look-up, then the spin
    with pytest.raises(ValueError) as raised:
        play(["FTW Dozen", 0, [1, 2]])
    assert repr(read) in str(raised.value)
    # Refused as it is read: no further round starts.
    assert host.log[-1] == ("result_check", C, T, 1)
    assert len(host.calls("find_best_combination")) == 1
    assert host.calls("click_on_twelve") == [(C, T, 2)]


# ---- can_I_bet false (no bet this round) -------------------------------------------


def test_table_not_taking_bets_ends_the_round_at_once(host):
    host.answers["can_I_bet"] = [False, False, True]
    host.answers["scan_n_numbers"].append((3, [0, 5]))
    host.answers["result_check"] = [30]
    play([7, 2, [1]], goal=2, live=True)
    names = host.names()
    start = names.index("find_best_combination")
    assert names[start : start + 6] == [
        "find_best_combination",
        "can_I_bet",
        "find_best_combination",
        "can_I_bet",
        "find_best_combination",
        "can_I_bet",
    ]
    assert names[start + 6 : start + 9] == ["update_graph", "keep_alive", "scan_n_numbers"]
    (scan,) = host.calls("scan_n_numbers")
    assert scan[-1] == 1  # just_start untouched by the rounds without a bet
    assert record(host)[6] == 102


def test_table_not_taking_bets_on_an_ftw_run_follows_nothing(host):
    host.answers["can_I_bet"] = [True, True, False]  # round 2 gets no betting time
    host.answers["result_check"] = [5, 8]
    host.answers["find_best_combination"] = stop_at(4)
    with pytest.raises(HostError):
        play(["FTW Column", 0, [1]])
    assert host.calls("get_corresponding_n") == [
        ("FTW Column", C, T, True, 0),
        ("FTW Column", C, T, False, 5),
        ("FTW Column", C, T, False, 8),
    ]


# ---- end of run ----------------------------------------------------------------


@pytest.mark.parametrize(
    "kwargs, results, outcome",
    [
        (dict(goal=2), [5], "Won"),  # 102: exactly the goal
        (dict(max_loss=1), [20], "Lost"),
        (dict(max_loss=0.5), [], "Tied"),  # stopped before the first round
        (dict(max_loss=1000), [20], "Table Limit"),  # next stake 400 above 100
    ],
)
def test_outcome_words(host, kwargs, results, outcome):
    host.defaults["max_bets"] = [1, 2, 3, 4, 6, 100, 200]
    host.answers["result_check"] = results
    play([1, 0, [1, 400]], **kwargs)
    assert record(host)[7] == outcome


def test_run_stopped_before_the_first_round(host):
    play([1, 0, [1]], max_loss=0.5, live=True)
    assert host.calls("save_balance") == [([0],), ([100],)]
    assert host.calls("update_graph")[-1] == (STRATEGY, [0], [100], 0)
    assert record(host)[7] == "Tied"


def test_duration_is_truncated_to_whole_seconds(host):
    host.clock.jumps = [0, 59.9]  # start, end
    play([1, 0, [1]], max_loss=0.5)
    assert host.calls("format_time") == [(59,)]
    assert type(host.calls("format_time")[0][0]) is int


def test_sender_address_comes_from_the_environment(host, monkeypatch):
    monkeypatch.setenv("QUINDLE_FROM_ADDR", "tables@example.net")
    play([1, 0, [1]], max_loss=0.5)
    (mail,) = host.calls("send_email")
    assert mail[-1] == {"from_addr": "tables@example.net"}
    assert len(mail) == 12


def test_a_failing_save_leaves_mail_and_chart_undone(host):
    host.answers["save_data"] = [OSError("disk full")]
    with pytest.raises(OSError, match="disk full"):
        play([1, 0, [1]], max_loss=0.5, live=True)
    names = host.names()
    assert "send_email" not in names and "run" not in names


# ---- Ctrl+C ---------------------------------------------------------------------


class Interrupted(Exception):
    pass


@pytest.fixture
def interrupt_handler():
    """A SIGINT handler of our own (the default raises KeyboardInterrupt, which
    would end the test session), and a C function that trips it."""
    import ctypes
    import signal

    def handler(signum, frame):
        raise Interrupted

    previous = signal.signal(signal.SIGINT, handler)
    trip = ctypes.pythonapi.PyErr_SetInterrupt
    trip.restype = None
    trip.argtypes = None
    yield trip
    signal.signal(signal.SIGINT, previous)


# Hosts made only of C callables, so that no Python code runs between the
# interrupt and the run's next step: the run's own loop has to notice it. If it
# does not, the loop goes on, the run fails with a TypeError a little later and
# the interrupt surfaces outside it, with that TypeError as its context.
def c_only_retry_host(trip):
    return types.SimpleNamespace(
        max_bets={C: [1, 2, 3, 4, 6, 500, 1000]}.get,
        is_light=operator.eq,
        find_best_combination=trip,  # answers None
        can_I_bet={C: False}.pop,
    )  # False once, then the table's name


def c_only_light_host(trip):
    return types.SimpleNamespace(
        max_bets={C: [1, 2, 3, 4, 6, 500, 1000]}.get,
        is_light={C: True}.pop,  # light once, then the table's name ""
        mute="".format,
        speak_message=trip,
        find_best_combination=int,
    )


@pytest.mark.parametrize("make_host, table", [(c_only_retry_host, T), (c_only_light_host, "")])
def test_ctrl_c_ends_the_waiting_loops(host, monkeypatch, interrupt_handler, make_host, table):
    monkeypatch.setattr(Quindle, "Velmora", make_host(interrupt_handler))
    monkeypatch.setattr(Quindle, "time", C_TIME)
    with pytest.raises(Interrupted) as raised:
        Quindle.Quindle_Strategy(
            C, table, CURRENCY, 1, 100, 1000, 1000, [1, 0, [1]], TO_ADDR, VERSION, False
        )
    assert raised.value.__context__ is None
