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
from support.fake_host import ORDINARY_ERRORS, HostError, assert_answers_released
from support.fresh_python import run_python
from support.hostile import HOSTILE, KINDS, script, scripts
from support.paths import HOST_DIR, TESTS_DIR

SCAN_OPERATIONS = [
    "save_last_results",
    "can_I_bet",
    "is_there_a_difference",
    "result_check",
    "get_base_units",
    "click_at_base_unit",
    "click_on_black",
    "click_at_undo",
    "bet_time_closed",
]
LIVE_OPERATIONS = [
    *SCAN_OPERATIONS,
    "click_on_twelve",
    "click_on_column",
    "find_best_combination",
    "max_bets",
    "is_light",
    "mute",
    "speak_message",
    "format_time",
    "save_balance",
    "save_data",
    "send_email",
    "Plotvane",
    "update_graph",
    "keep_alive",
    "run",
]


def kinds_for(operations, max_answers=6):
    return st.dictionaries(
        st.sampled_from(operations), st.lists(st.sampled_from(KINDS), max_size=max_answers)
    )


# Each example puts in a host of its own, so the fixture's reuse is harmless.
HYPOTHESIS = settings(
    max_examples=150,
    deadline=None,
    suppress_health_check=[HealthCheck.too_slow, HealthCheck.function_scoped_fixture],
)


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
    except ORDINARY_ERRORS as error:
        outcome = type(error)
    assert [sys.getrefcount(a) for a in args] == counts
    for container in kept:
        container.clear()
    assert_answers_released(host)
    event(outcome.__name__ if isinstance(outcome, type) else "returned")
    return outcome


def raised(outcome):
    return isinstance(outcome, type) and issubclass(outcome, ORDINARY_ERRORS)


# ---- get_corresponding_n ------------------------------------------------------------------


@HYPOTHESIS
@given(
    answers=kinds_for(["result_check"], max_answers=12),
    option=st.sampled_from(["FTW Dozen", "FTW Column", "First twelve", 1]),
    check=st.sampled_from([True, 1, False]),
    result=st.sampled_from(list(HOSTILE)),
)
def test_get_corresponding_n_survives_hostile_answers(fake_host, answers, option, check, result):
    host = fake_host(scripts(answers), budget=150, log_arguments=False)
    given_result = HOSTILE[result]()
    outcome = survives(
        lambda: Quindle.get_corresponding_n(option, "casino", "table", check, given_result),
        host,
        args=[given_result],
    )
    assert outcome is None or raised(outcome) or outcome in range(1, 7)


def test_get_corresponding_n_meanings(fake_host):
    host = fake_host({"result_check": [float("0.0"), float("20.0")]})
    # 0.0 == 0, so polling goes on to place 2; 20.0 == 20 is in the second dozen.
    assert Quindle.get_corresponding_n("FTW Dozen", "c", "t", True, 0) == 2
    assert host.names() == ["result_check", "result_check"]
    assert Quindle.get_corresponding_n("FTW Column", "c", "t", False, 20.0) == 5
    # The module's own rule: a result that is no wheel number has no dozen or column.
    for odd in (37, -1, 2.5, "20", None):
        with pytest.raises(ValueError, match="must be a number from 0 to 36"):
            Quindle.get_corresponding_n("FTW Dozen", "c", "t", False, odd)


# ---- scan_n_numbers -----------------------------------------------------------------------


@HYPOTHESIS
@given(
    answers=kinds_for(SCAN_OPERATIONS),
    casino=st.sampled_from(["Casino", "Stake_us"]),
    option=st.sampled_from([1, "Third column", 7]),
    scan_times=st.integers(1, 3),
    start=st.lists(st.sampled_from([0, 5, 17, 36]), max_size=3),
    just_start=st.booleans(),
)
def test_scan_survives_hostile_answers(
    fake_host, answers, casino, option, scan_times, start, just_start
):
    host = fake_host(scripts(answers), budget=80, log_arguments=False)
    balance, initial, version = fresh_amounts()
    last_numbers = [float(n) for n in start]
    outcome = survives(
        lambda: Quindle.scan_n_numbers(
            casino,
            "table",
            "USD",
            balance,
            initial,
            version,
            scan_times,
            option,
            last_numbers,
            just_start,
        ),
        host,
        args=[balance, initial, version, last_numbers],
        kept=[last_numbers],
        describe=lambda pair: pair[0],
    )
    assert outcome in range(1, 7) or raised(outcome)


def test_scan_a_37_changes_no_miss_counter(fake_host):
    # First scan reads 37, 37: no counter moves, so no target; the rolling
    # passes then read 37 (still nothing), 0 (all at 1) and 0 (all at 2).
    host = fake_host({"result_check": [37, 37, 37, 0, 0]})
    assert Quindle.scan_n_numbers("c", "t", "USD", 10, 10, "v", 2, 7, [], True) == (1, [0, 0])
    assert host.count("bet_time_closed") == 3


def test_scan_takes_whole_floats_as_their_numbers(fake_host):
    fake_host({"result_check": [float(n) for n in (5, 30, 0)]})
    code, window = Quindle.scan_n_numbers("c", "t", "USD", 10, 10, "v", 3, 2, [], True)
    assert (code, window) == (2, [0, 30, 5])


# ---- Quindle_Strategy ---------------------------------------------------------------------


def live_run(number, live_stats=False, base_unit=1, initial=100, goal=5, max_loss=20):
    return Quindle.Quindle_Strategy(
        "casino",
        "table",
        "EUR",
        base_unit,
        initial,
        goal,
        max_loss,
        number,
        "to@example.org",
        "v1",
        live_stats,
    )


@HYPOTHESIS
@given(
    answers=kinds_for(LIVE_OPERATIONS),
    target=st.sampled_from([1, 5, "Second twelve", "FTW Dozen", "FTW Column", 7]),
    scan_times=st.integers(0, 2),
    progression=st.sampled_from([[1], [1, 2], [2, 1, 3]]),
    live_stats=st.booleans(),
)
def test_live_run_survives_hostile_answers(
    fake_host, answers, target, scan_times, progression, live_stats
):
    if target == 7 and scan_times == 0:
        scan_times = 1
    host = fake_host(scripts(answers), budget=120, log_arguments=False)
    base_unit, initial, goal = float("1.0"), float("100.0"), float("4.0")
    steps = [int(str(s)) + 0 for s in progression]
    number = [target, scan_times, steps]
    outcome = survives(
        lambda: live_run(number, live_stats, base_unit, initial, goal),
        host,
        args=[base_unit, initial, goal, number, steps],
    )
    assert outcome is None or raised(outcome)


def test_live_run_waits_while_is_light_answers_anything_truthy(fake_host):
    host = fake_host(
        scripts({"is_light": ["truthy object", "text", "float fraction", "short list"]})
    )
    live_run([1, 0, [1]])
    assert host.count("is_light") == 5
    assert (host.count("mute"), host.count("speak_message")) == (1, 2)


@pytest.mark.parametrize("spin, balance", [(float("20.0"), 102), (37, 99), (-1, 99)])
def test_live_run_settles_odd_spins_by_equality(fake_host, spin, balance):
    # Second dozen, goal 2, a stake of 1: 20.0 == 20 wins; 37 and -1 win nothing.
    host = fake_host({"result_check": [spin], "find_best_combination": [{1: 1}, HostError]})
    if balance == 102:
        live_run([2, 0, [1]], goal=2)
        assert host.calls("save_data")[0][0][6] == balance
    else:
        # After the miss the next round asks for chips again, which fails here.
        with pytest.raises(HostError):
            live_run([2, 0, [1]], goal=2)
        assert host.count("result_check") == 1 and not host.calls("save_data")


# ---- the analysis -------------------------------------------------------------------------


@HYPOTHESIS
@given(spins=st.lists(st.sampled_from(KINDS), max_size=12))
def test_simulator_survives_hostile_spins(fake_host, spins):
    host = fake_host({"spin_wheel": script(*spins)}, budget=200, log_arguments=False)
    base_unit, initial, goal, max_loss = float("1.0"), float("100.0"), float("5.0"), float("50.0")
    outcome = survives(
        lambda: Quindle.Quindle_Simulator(base_unit, initial, goal, max_loss),
        host,
        args=[base_unit, initial, goal, max_loss],
    )
    assert outcome in ("yes", "no") or raised(outcome)


@pytest.mark.parametrize(
    "spins, answer",
    [
        ([5, 30], "yes"),  # the worked example: 98, then 92 + 9
        ([37, 30], "yes"),  # 37 loses as 5 does
        ([float("30.0")], "yes"),  # 30.0 wins as 30 does
        ([37, -1, float("nan"), 0], "no"),  # four losses: 98, 92, 74, 20, then 162 > 20
    ],
)
def test_simulator_odd_spins_follow_python_comparisons(fake_host, spins, answer):
    host = fake_host({"spin_wheel": [*spins, HostError]})
    assert Quindle.Quindle_Simulator(1, 100, 1, 100) == answer
    assert host.count("spin_wheel") == len(spins)


@settings(
    max_examples=25,
    deadline=None,
    suppress_health_check=[HealthCheck.too_slow, HealthCheck.function_scoped_fixture],
)
@given(
    spins=st.lists(st.sampled_from(KINDS), max_size=8),
    chips=st.lists(st.sampled_from(KINDS), max_size=2),
)
def test_estimates_survive_hostile_spins_and_chips(fake_host, monkeypatch, spins, chips):
    host = fake_host(
        scripts({"spin_wheel": spins, "get_base_units": chips}), budget=100_000, log_arguments=False
    )
    initial, goal, max_loss = float("100.0"), float("5.0"), float("20.0")
    monkeypatch.setattr("builtins.print", lambda *a, **k: None)
    percentage = survives(
        lambda: Quindle.Quindle_Percentage(float("1.0"), initial, goal, max_loss, None, True),
        host,
        args=[initial, goal, max_loss],
    )
    assert isinstance(percentage, float) or raised(percentage)
    best = survives(
        lambda: Quindle.Quindle_Optimal_Base_Unit("c", "t", "USD", initial, goal, max_loss, None),
        host,
        args=[initial, goal, max_loss],
        describe=lambda pair: type(pair[1]),
    )
    assert best is float or raised(best)


# ---- answers that change under the module's hands -------------------------------------------

CHANGING_CHIPS = r'''
import Quindle
from support.clock import FakeClock
from support.fake_host import FakeHost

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

host = FakeHost({{"find_best_combination": [chips], "click_at_base_unit": [select]}})
host.install(FakeClock())
Quindle.Quindle_Strategy("c", "t", "EUR", 8, 100, 5, 20, [1, 0, [1]], "x", "v", False)
print(host.count("click_on_twelve"))
'''


@pytest.mark.parametrize(
    "on_lookup, on_select",
    [
        ("pass", "chips.entries.clear()"),  # the list shrinks during the clicks
        ("chips.entries.clear()", "pass"),  # the entry being read loses its last owner
    ],
)
def test_chip_entries_that_change_during_placement(on_lookup, on_select):
    # As `for chip, count in mapping.items()` would: the placement goes over
    # the list as it is at each step, and an entry lives while it is read.
    code = CHANGING_CHIPS.format(on_lookup=on_lookup, on_select=on_select)
    done = run_python(code=code, path=[TESTS_DIR, HOST_DIR], timeout=60)
    assert done.returncode == 0, done.stderr[-2000:]
    assert done.stdout.split()[-1].isdigit()
