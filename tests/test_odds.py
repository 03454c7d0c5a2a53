"""The exact odds engine and its solving layer: values worked out by hand, the same plans
worked out in plain Python, the per-chip table and the sweep, the engine's refusals, and its
work done without the interpreter lock."""

import _thread
import array
import sys
import threading
import time
from decimal import Decimal

import numpy as np
import pytest

import quindle_odds
import Velmora
from quindle_sim.exact import plans as odds
from support import odds_reference

P, Q = 12 / 37, 25 / 37  # the live plan: a dozen or column is hit, missed
WIN, LOSS = 24 / 37, 13 / 37  # the fixed plan: 13-36 wins, 0-12 loses


def chances(**given):
    return {word: given.get(word.replace(" ", "_"), 0.0) for word in odds.OUTCOME_WORDS}


# ---- by hand ---------------------------------------------------------------------------------

# One step of 1 from 10, floor 8, goal 12: the balances 9, 10, 11 lead round in a cycle
# (10 -> 9 on a miss, 9 -> 11 on a hit, 11 -> 10 on a miss).
ONE_STEP_WON = (P + Q * P * P) / (1 - P * Q * Q)
ONE_STEP_ROUNDS = (1 + Q + P * Q) / (1 - P * Q * Q)


@pytest.mark.parametrize(
    "args, table_limit, expected, rounds, finals, states",
    [
        (
            (1, 10, 2, 2, [1]),
            None,
            chances(Won=ONE_STEP_WON, Lost=1 - ONE_STEP_WON),
            ONE_STEP_ROUNDS,
            None,
            6,
        ),
        # steps 1, 2 from 10, floor 7: hit at once (12), or miss then hit (9 - 2 + 6 = 13), or
        # miss twice (7, below 7 + 1)
        (
            (1, 10, 2, 3, [1, 2]),
            None,
            chances(Won=P * (1 + Q), Lost=Q * Q),
            1 + Q,
            {7: Q * Q, 12: P, 13: Q * P},
            5,
        ),
        (
            (0.5, 5.0, 1.0, 1.5, [1, 2]),
            None,
            chances(Won=P * (1 + Q), Lost=Q * Q),
            1 + Q,
            {3.5: Q * Q, 6.0: P, 6.5: Q * P},
            5,
        ),
        # the table takes at most 1: after a miss the stake 2 stops the run at 9
        ((1, 10, 2, 3, [1, 2]), 1, chances(Won=P, Table_Limit=Q), 1.0, {9: Q, 12: P}, 3),
        # a loss limit below the first stake: no round, and the balance never moved
        ((1, 10, 2, 0.5, [1]), None, chances(Tied=1.0), 0.0, {10: 1.0}, 1),
        ((1, 10, 2, 5, [2]), 1.5, chances(Table_Limit=1.0), 0.0, {10: 1.0}, 1),
        # goal 0: won before the first round
        ((1, 10, 0, 5, [1]), None, chances(Won=1.0), 0.0, {10: 1.0}, 1),
    ],
)
def test_live_plan_by_hand(args, table_limit, expected, rounds, finals, states):
    plan = odds.live_plan(*args, table_limit=table_limit)
    assert plan.chances == pytest.approx(expected, abs=1e-12)
    assert plan.goal_chance == plan.chances["Won"]
    assert plan.expected_rounds == pytest.approx(rounds, abs=1e-12)
    assert plan.states == states
    assert sum(plan.final_chances) == pytest.approx(1.0, abs=1e-12)
    if finals is not None:
        assert dict(zip(plan.final_balances, plan.final_chances)) == pytest.approx(finals)
    expected_final = sum(b * c for b, c in zip(plan.final_balances, plan.final_chances))
    assert plan.expected_final_balance == pytest.approx(expected_final, abs=1e-12)
    assert plan.expected_loss == pytest.approx(round(args[1], 2) - expected_final, abs=1e-12)


@pytest.mark.parametrize(
    "args, yes, spins, finals, states",
    [
        # stakes 2, 6, 18, 54: any win gives 101, four losses leave 20 (below 0 + 162)
        (
            (1, 100, 1, 100),
            1 - LOSS**4,
            1 + LOSS + LOSS**2 + LOSS**3,
            {20: LOSS**4, 101: 1 - LOSS**4},
            6,
        ),
        # chip 0.1: a first-step win credits round(0.3) = 0, so win or lose the run ends at 9.8
        ((0.1, 10, 1, 0.2), 0.0, 1.0, {9.8: 1.0}, 3),
        ((1, 100, 0, 60), 1.0, 0.0, {100: 1.0}, 1),  # goal 0: "yes" before any spin
        ((1, 100, 10, 1), 0.0, 0.0, {100: 1.0}, 1),  # 2 base units above the loss limit
    ],
)
def test_fixed_plan_by_hand(args, yes, spins, finals, states):
    plan = odds.fixed_plan(*args)
    assert plan.chances == pytest.approx({"yes": yes, "no": 1 - yes}, abs=1e-12)
    assert plan.expected_spins == pytest.approx(spins, abs=1e-12)
    assert dict(zip(plan.final_balances, plan.final_chances)) == pytest.approx(finals)
    assert plan.states == states


# ---- against the same plans in plain Python ----------------------------------------------------


@pytest.mark.parametrize(
    "args",
    [
        (1, 100, 20, 60),
        (1.0, 100.0, 20.0, 60.0),
        (0.1, 20, 3, 6),  # wins below a stake of 1/3 credit nothing
        (0.5, 100.25, 10.5, 30.75),
        (0.35, 100.125, 2.675, 12.5),  # amounts that round, and credits that tie
        (0.002, 1, 0.05, 0.1),  # a win that changes nothing repeats the spin
        (3, 7, 2, 40),
    ],
)
def test_fixed_plan_as_in_python(args):
    yes, spins, states = odds_reference.fixed_plan(*args)
    plan = odds.fixed_plan(*args)
    assert plan.goal_chance == pytest.approx(yes, abs=1e-12)
    assert plan.expected_spins == pytest.approx(spins, rel=1e-12)
    assert plan.states == states


@pytest.mark.parametrize(
    "args, table_limit",
    [
        ((1, 100, 20, 60, [1, 2, 4, 8]), None),
        ((1, 100, 20, 60, [1, 2, 4, 8]), 5),
        ((0.1, 30, 5, 12, [1, 2, 3]), None),
        ((0.5, 100.25, 10.5, 30.75, [2, 3, 5]), 2.5),
        ((0.125, 50.005, 3.333, 9.995, [1, 3]), None),  # stakes that round to even hundredths
        ((2, 40, 30, 10, [1]), None),
        ((1, 10, 2, 3, [3, 1]), 2),  # the first stake is above the limit
    ],
)
def test_live_plan_as_in_python(args, table_limit):
    expected, rounds, states = odds_reference.live_plan(*args, table_limit=table_limit)
    plan = odds.live_plan(*args, table_limit=table_limit)
    assert plan.chances == pytest.approx(expected, abs=1e-10)
    assert plan.expected_rounds == pytest.approx(rounds, rel=1e-10)
    assert plan.states == states


@pytest.mark.parametrize("args", [(1, 100, 20, 60, [1, 2, 4, 8]), (0.5, 80, 15, 40, [1, 3])])
def test_live_plan_loses_the_wheel_edge_per_unit_staked(args):
    # Every round's stake s pays 3 s with chance 12/37, so the run loses s / 37 on average.
    plan = odds.live_plan(*args)
    assert plan.loss_per_unit_staked == pytest.approx(odds.WHEEL_EDGE, rel=1e-9)


@pytest.mark.parametrize(
    "target, wait",
    [
        ("Second twelve", 0),
        ("Third column", 4),
        ("Wait dozen/column", 3),
        ("FTW Dozen", 0),
        ("FTW Column", 5),
        (6, 0),
        (7, 2),
    ],
)
def test_the_target_changes_no_chance(target, wait):
    base = odds.live_plan(1, 100, 20, 60, [1, 2, 4, 8])
    plan = odds.live_plan(1, 100, 20, 60, [1, 2, 4, 8], target=target, wait=wait)
    assert (plan.chances, plan.expected_rounds, plan.final_chances) == (
        base.chances,
        base.expected_rounds,
        base.final_chances,
    )
    # FTW ignores a wait, as the live run does; a wait is not modelled, and the notes say so
    assert plan.wait == (0 if str(target).startswith("FTW") else wait)
    assert plan.watched_spins_modelled == (plan.wait == 0)
    said = " ".join(odds.notes(plan))
    assert "changes no chance" in said and (("not modelled" in said) == (plan.wait > 0))


def test_int_and_float_amounts_give_the_same_odds():
    assert (
        odds.live_plan(1, 100, 20, 60, [1, 2]).chances
        == odds.live_plan(1.0, 100.0, 20.0, 60.0, [1, 2]).chances
    )
    assert (
        odds.fixed_plan(1, 100, 20, 60).chances == odds.fixed_plan(1.0, 100.0, 20.0, 60.0).chances
    )


# ---- per chip and sweeps ---------------------------------------------------------------------


def test_chip_table_on_the_stand_in_chips():
    Velmora.reset()
    chips = Velmora.get_base_units("Casino", "Table 1", "EUR")
    table = odds.chip_table(chips, 100, 20, 60, [1, 2, 4, 8], table_limit=500)
    assert [row.chip for row in table.rows] == chips
    for row in table.rows:
        assert row.eligible == (row.chip <= 20)
        single = odds.live_plan(row.chip, 100, 20, 60, [1, 2, 4, 8], table_limit=500)
        assert row.live.chances == pytest.approx(single.chances, abs=1e-12)
        assert row.fixed == odds.fixed_plan(row.chip, 100, 20, 60)
    # chip 25 has the best fixed-plan chance, but it is above the goal
    by_fixed = max(table.rows, key=lambda row: row.fixed.goal_chance)
    assert by_fixed.chip == 25 and not by_fixed.eligible
    eligible = [row for row in table.rows if row.eligible]
    assert table.best_fixed_chip == max(eligible, key=lambda r: r.fixed.goal_chance).chip == 2
    assert table.best_chip == max(eligible, key=lambda r: r.live.goal_chance).chip == 1


@pytest.mark.parametrize("chips", [[2, 2.0], [2.0, 2]])
def test_best_chip_ties_go_to_the_first(chips):
    table = odds.chip_table(chips, 100, 20, 60, [1, 2])
    assert table.rows[0].live.chances == table.rows[1].live.chances
    assert type(table.best_chip) is type(chips[0])
    assert type(table.best_fixed_chip) is type(chips[0])


def test_no_eligible_chip_gives_no_best_chip():
    table = odds.chip_table([50, 100], 100, 20, 60, [1])
    assert (table.best_chip, table.best_fixed_chip) == (None, None)
    assert not any(row.eligible for row in table.rows)


def test_sweep_gives_each_setting_as_solved_alone():
    goals, losses = (5, 10, 20, 35), (10, 30, 60)
    sweep = odds.sweep(1, 100, goals, losses, [1, 2, 4], table_limit=8)
    assert (sweep.goals, sweep.max_losses) == (goals, losses)
    for i, goal in enumerate(goals):
        for j, max_loss in enumerate(losses):
            alone = odds.live_plan(1, 100, goal, max_loss, [1, 2, 4], table_limit=8)
            cell = sweep.plans[i][j]
            assert (cell.goal, cell.max_loss, cell.states) == (goal, max_loss, alone.states)
            assert cell.chances == pytest.approx(alone.chances, abs=1e-12)
            assert cell.expected_rounds == pytest.approx(alone.expected_rounds, rel=1e-12)
            assert cell.final_balances == alone.final_balances
            assert sweep.goal_chances()[i][j] == cell.goal_chance


# ---- refusals --------------------------------------------------------------------------------


def test_the_state_cap_is_a_value_error():
    assert odds.STATE_CAP == quindle_odds.STATE_CAP >= 1_000_000
    with pytest.raises(ValueError, match=r"the live plan has more than 1000000 states"):
        quindle_odds.live_chain(0.01, 100_000, 20_000, 20_000, [1], None)
    with pytest.raises(ValueError, match=r"the fixed plan has more than 1000000 states"):
        quindle_odds.fixed_plan(0.1, 400, 100, 300)


@pytest.mark.parametrize(
    "call, error, message",
    [
        (
            lambda: quindle_odds.fixed_plan(1, 100, 20),
            TypeError,
            r"^fixed_plan\(\) takes exactly 4 positional arguments \(3 given\)$",
        ),
        (
            lambda: quindle_odds.live_chain(1, 100, 20, 60, [1], None, 7),
            TypeError,
            r"^live_chain\(\) takes exactly 6 positional arguments \(7 given\)$",
        ),
        (
            lambda: quindle_odds.fixed_plan(1, 100, 20, 60, loss=1),
            TypeError,
            "unexpected keyword argument 'loss'",
        ),
        (
            lambda: quindle_odds.fixed_plan(1, 100, 20, 60, base_unit=1),
            TypeError,
            "multiple values for argument 'base_unit'",
        ),
        (
            lambda: quindle_odds.fixed_plan(4e13, 100, 20, 60),
            ValueError,
            r"the fixed plan reaches amounts beyond 2\*\*52 / 100",
        ),
        # a stake beyond the exact range, found before the enumeration starts (was a SystemError)
        (
            lambda: quindle_odds.live_chain(33333333333331, 10, 2, 3, [3, 1], None),
            ValueError,
            r"argument 'progression' has a step of 3, whose stake at base unit 33333333333331 "
            r"reaches amounts beyond 2\*\*52 / 100",
        ),
        (
            lambda: quindle_odds.live_plans(4e13, 10, 2, 3, [[1], [3]], None),
            ValueError,
            r"^live_plans\(\) argument 'progressions\[0\]' has a step of 1, whose stake",
        ),
        (
            lambda: quindle_odds.fixed_plan(1, 100, 20, base_unit=1),
            TypeError,
            r"^fixed_plan\(\) got multiple values for argument 'base_unit'$",
        ),
        # stakes that all round to 0.00 never move the balance
        (
            lambda: odds.live_plan(0.001, 100, 20, 60, [1, 2]),
            ValueError,
            r"argument 'base_unit' is 0.001: every stake of the progression rounds to 0.00",
        ),
        (lambda: odds.live_plan(0.0025, 100, 20, 60, [1]), ValueError, r"argument 'base_unit'"),
        (lambda: odds.live_plan(5e-324, 100, 20, 60, [1]), ValueError, r"argument 'base_unit'"),
        (
            lambda: quindle_odds.live_plans(0.001, 100, 20, 60, [[1], [2]], None),
            ValueError,
            r"^live_plans\(\) argument 'base_unit' is 0.001: every stake",
        ),
        # a free hit: stake round(0.004, 2) = 0, payout 3 * 0.4 * 0.01
        (
            lambda: odds.live_plan(0.01, 100, 20, 60, [0.4, 1]),
            ValueError,
            r"argument 'progression' has a step of 0.4, whose stake at base unit 0.01 rounds to 0.00",
        ),
        (
            lambda: odds.live_plan(1, 100, 20, 60, {1, 2}),
            TypeError,
            "the progression must be a sequence of steps",
        ),
        (
            lambda: odds.live_plan(1, 100, 20, 60, bytearray(b"\x01")),
            TypeError,
            "the progression must be a sequence of steps",
        ),
        (
            lambda: quindle_odds.live_chain(
                1, 10_000, 2_000, 10_000, [2**k for k in range(11)], None
            ),
            ValueError,
            r"the live plan takes more than 20 billion steps of work to solve, the engine's cap",
        ),
        (
            lambda: odds.live_plan(1, 100, 20, 60, [1], target="Fourth twelve"),
            ValueError,
            "unknown target 'Fourth twelve'",
        ),
        (
            lambda: odds.live_plan(1, 100, 20, 60, [1], target="Wait dozen/column", wait=0),
            ValueError,
            "needs a wait of at least 1, got 0",
        ),
    ],
)
def test_refusals(call, error, message):
    with pytest.raises(error, match=message):
        call()


# ---- the arguments, read by one rule in every engine function ----------------------------------

SOUND = {  # a call each function answers, by argument
    "fixed_plan": dict(base_unit=1, initial_balance=100, goal=20, max_loss=60),
    "live_chain": dict(
        base_unit=1, initial_balance=100, goal=20, max_loss=60, progression=[1, 2], table_limit=None
    ),
    "live_states": dict(
        base_unit=1, initial_balance=100, goal=20, max_loss=60, progression=[1, 2], table_limit=None
    ),
    "live_plans": dict(
        base_unit=1,
        initial_balance=100,
        goal=20,
        max_loss=60,
        progressions=[[1, 2], [3]],
        table_limit=None,
    ),
    "ceiling": dict(initial_balance=100, goal=20, max_loss=60, table_limit=None, chips=[1, 5]),
}


def calls_with(argument, value):
    """(function, the argument's name in its refusals, keyword arguments) for every engine
    function that takes `argument` with `value` in its place. "numbers" is any sequence of
    amounts: a progression (in live_plans the second one) and the chips."""
    places = {"numbers": ("progression", "chips"), "progression": ("progression",)}
    for function, sound in SOUND.items():
        for name in places.get(argument, (argument,)):
            if name == "progression" and function == "live_plans":
                yield function, "progressions[1]", {**sound, "progressions": [[1, 2], value]}
            elif name in sound:
                yield function, name, {**sound, name: value}


def shown(value):
    try:
        return repr(value)[:24]
    except ValueError:  # an int too long for repr()
        return "a long int"


ARGUMENT_REFUSALS = [  # argument, value, error, words of the message after the names
    ("base_unit", 0, ValueError, "must be greater than 0, not 0"),
    ("base_unit", -0.5, ValueError, "must be greater than 0, not -0.5"),
    ("base_unit", Decimal(1), TypeError, "must be an int or a float, not decimal.Decimal"),
    ("initial_balance", True, TypeError, "must be an int or a float, not bool"),
    ("initial_balance", 0, ValueError, "must be greater than 0, not 0"),
    ("initial_balance", -100, ValueError, "must be greater than 0, not -100"),
    ("initial_balance", 0.004, ValueError, "must be greater than 0 once rounded to cents"),
    ("goal", -1, ValueError, "must be at least 0, not -1"),
    ("goal", -0.005, ValueError, "must be at least 0, not -0.005"),  # rounds to -0.01
    ("goal", float("nan"), ValueError, "is nan; the engine computes exactly only"),
    ("max_loss", -0.5, ValueError, "must be at least 0, not -0.5"),
    ("max_loss", 10**15, ValueError, "is 1000000000000000; the engine computes exactly"),
    ("max_loss", 10**5000, ValueError, "is an int too long to print;"),
    ("table_limit", float("-inf"), ValueError, "is -inf"),
    ("table_limit", "500", TypeError, "must be an int or a float, not str"),
    ("numbers", b"\x01\x02", TypeError, "must be a sequence of numbers, not bytes"),
    ("numbers", bytearray(b"\x01"), TypeError, "must be a sequence of numbers, not bytearray"),
    ("numbers", memoryview(b"\x01"), TypeError, "must be a sequence of numbers, not memoryview"),
    ("numbers", "12", TypeError, "must be a sequence of numbers, not str"),
    ("numbers", {1: 1}, TypeError, "must be a sequence of numbers, not dict"),
    ("numbers", {1, 2}, TypeError, "must be a sequence of numbers, not set"),
    ("numbers", 5, TypeError, "must be a sequence of numbers, not int"),
    ("numbers", [1, "2"], TypeError, "must be an int or a float, not str"),
    ("numbers", [1, np.int64(2)], TypeError, "must be an int or a float, not numpy.int64"),
    ("numbers", [1, float("inf")], ValueError, "is inf; the engine computes exactly only"),
    ("progression", [], ValueError, "has no steps"),
    ("progression", [1, 0], ValueError, "must be greater than 0, not 0"),
    ("progression", (2, -1.5), ValueError, "must be greater than 0, not -1.5"),
    ("chips", [], ValueError, "is empty"),
    ("chips", [1, 0.001], ValueError, "holds 0.001; a chip must be a whole number of cents"),
    ("chips", [0], ValueError, "holds 0;"),
    ("progressions", b"\x01", TypeError, "must be a sequence of progressions, not bytes"),
    ("progressions", 7, TypeError, "must be a sequence of progressions, not int"),
]


@pytest.mark.parametrize(
    "function, name, call, error, words",
    [
        (function, name, call, error, words)
        for argument, value, error, words in ARGUMENT_REFUSALS
        for function, name, call in calls_with(argument, value)
    ],
    ids=[
        f"{function}-{name}-{shown(value)}"
        for argument, value, _, _ in ARGUMENT_REFUSALS
        for function, name, _ in calls_with(argument, value)
    ],
)
def test_argument_refusals_name_the_function_and_the_argument(function, name, call, error, words):
    with pytest.raises(error) as refused:
        getattr(quindle_odds, function)(**call)
    assert type(refused.value) is error
    assert str(refused.value).startswith(f"{function}() argument '{name}' {words}")


ALIKE = [  # argument, value, the value it reads as
    ("goal", -0.004, 0),  # rounds to -0.0: no cent below 0
    ("max_loss", 0.001, 0),
    ("initial_balance", 0.005, 0.01),
    ("table_limit", float("inf"), None),
    ("numbers", (1, 2), [1, 2]),
    ("numbers", range(1, 3), [1, 2]),
    ("numbers", array.array("q", [1, 2]), [1, 2]),
    ("progressions", ([1, 2], (3,)), [[1, 2], [3]]),
]


@pytest.mark.parametrize(
    "function, name, call, alike",
    [
        (function, name, call, dict(alike_call))
        for argument, value, alike in ALIKE
        for (function, name, call), (_, _, alike_call) in zip(
            calls_with(argument, value), calls_with(argument, alike)
        )
    ],
    ids=[
        f"{function}-{name}-{shown(value)}"
        for argument, value, _ in ALIKE
        for function, name, _ in calls_with(argument, value)
    ],
)
def test_arguments_read_alike(function, name, call, alike):
    engine = getattr(quindle_odds, function)
    assert engine(**call) == engine(**alike)


def read(kind, value, most=None):
    return quindle_odds._read_argument(kind, value, most)


class Steps(int):
    """An int of another type: still a count."""


@pytest.mark.parametrize(
    "kind, value, most, expected",
    [
        ("count", 1, 100, 1),
        ("count", 100, 100, 100),
        ("count", Steps(7), 100, 7),
        ("count", 2**62, 2**63 - 1, 2**62),
        ("seconds", None, None, None),
        ("seconds", float("inf"), None, None),
        ("seconds", 0, None, 0.0),
        ("seconds", 2.5, None, 2.5),
        ("seconds", 10**30, None, None),
    ],
)
def test_counts_and_seconds(kind, value, most, expected):
    got = read(kind, value, most)
    assert got == expected and type(got) is type(expected)


@pytest.mark.parametrize(
    "kind, value, error, words",
    [
        ("count", 0, ValueError, "must be at least 1, not 0"),
        (
            "count",
            -(10**30),
            ValueError,
            "must be at least 1, not -1000000000000000000000000000000",
        ),
        ("count", 101, ValueError, "must be at most 100, not 101"),
        ("count", 10**30, ValueError, "must be at most 100, not 1000000000000000000000000000000"),
        ("count", 10**5000, ValueError, "must be at most 100, not an int too long to print"),
        ("count", True, TypeError, "must be an int, not bool"),
        ("count", 3.0, TypeError, "must be an int, not float"),
        ("seconds", -1, ValueError, "must be None, inf or a finite number of seconds at least 0"),
        ("seconds", -0.5, ValueError, "must be None, inf or a finite number of seconds at least 0"),
        ("seconds", -(10**30), ValueError, "must be None, inf or a finite number"),
        ("seconds", float("nan"), ValueError, "must be None, inf or a finite number"),
        ("seconds", float("-inf"), ValueError, "must be None, inf or a finite number"),
        ("seconds", "1", TypeError, "must be None or a number of seconds, not str"),
        ("seconds", False, TypeError, "must be None or a number of seconds, not bool"),
    ],
    ids=lambda value: shown(value) if not isinstance(value, str) else value,
)
def test_count_and_seconds_refusals(kind, value, error, words):
    with pytest.raises(error) as refused:
        read(kind, value, 100)
    assert str(refused.value).startswith(f"_read_argument() argument 'value' {words}")


def test_live_plans_prices_each_as_live_chain_and_leaves_out_what_is_above_a_cap():
    steep = [2**k for k in range(11)]  # beyond the work cap from 10,000
    plans = quindle_odds.live_plans(1, 10_000, 2_000, 10_000, [[5], steep, [1, 2]], None)
    assert plans[1] is None
    for row, progression in zip(plans[::2], ([5], [1, 2])):
        plan = odds.live_plan(1, 10_000, 2_000, 10_000, progression)
        assert row == pytest.approx(
            (
                plan.goal_chance,
                plan.expected_rounds,
                plan.expected_staked,
                plan.expected_final_balance,
                plan.states,
            ),
            rel=1e-12,
            abs=1e-15,
        )


@pytest.mark.parametrize(
    "args, settings",
    [
        ((1, 100, 20, 60, [1, 2, 4, 8]), dict(table_limit=6)),
        ((1, 5_000, 1_000, 5_000, [1, 3, 9, 27, 81, 243, 729]), {}),
        ((0.01, 100_000, 20_000, 20_000, [1]), {}),  # above the state cap
        ((1, 10_000, 2_000, 10_000, [2**k for k in range(11)]), {}),  # above the work cap
        ((0.001, 100, 20, 60, [1, 2]), {}),  # stakes of 0.00
        ((1, 100, 20, 60, [1]), dict(target="Wait dozen/column", wait=0)),
    ],
    ids=["binding limit", "steep", "state cap", "work cap", "zero stakes", "no wait"],
)
def test_live_states_refuses_what_live_plan_refuses_and_counts_its_states(args, settings):
    try:
        solved = odds.live_plan(*args, **settings).states
    except ValueError as error:
        with pytest.raises(ValueError) as refused:
            odds.live_states(*args, **settings)
        assert str(refused.value) == str(error).replace("live_chain()", "live_states()")
    else:
        assert odds.live_states(*args, **settings) == solved


def test_an_infinite_table_limit_is_no_limit():
    assert (
        odds.live_plan(1, 100, 20, 60, [1, 2, 4, 8], table_limit=float("inf")).chances
        == odds.live_plan(1, 100, 20, 60, [1, 2, 4, 8]).chances
    )


def test_a_chip_above_the_cap_is_not_worked_out():
    # chip 0.01 gives 1,200,001 balances; chip 100 a few
    table = odds.chip_table([0.01, 100], 10_000, 2_000, 10_000, [1])
    small, large = table.rows
    assert small.live is None and large.live is not None and large.fixed is not None
    assert table.best_chip == 100


@pytest.mark.parametrize(
    "args",
    [
        (1, 5_000, 1_000, 5_000, [1, 3, 9, 27, 81, 243, 729]),  # 42,551 states
        (0.1, 99_000, 900, 99_000, [1]),  # 999,002 states
    ],
)
def test_large_plans_keep_their_accuracy(args):
    # a general sparse solve of the 999,002 states left 3.5e-9 of the chance unaccounted for
    plan = odds.live_plan(*args)
    assert sum(plan.chances.values()) == pytest.approx(1.0, abs=1e-11)
    assert sum(plan.final_chances) == pytest.approx(1.0, abs=1e-11)


def test_ctrl_c_stops_a_solve_under_way():
    call = ENGINE_AT_WORK["slow_solve"]
    started = time.perf_counter()
    call()
    whole = time.perf_counter() - started
    timer = threading.Timer(0.1, _thread.interrupt_main)
    started = time.perf_counter()
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        call()
        time.sleep(whole)  # the interrupt lands here when the solve does not see it
    timer.join()
    assert time.perf_counter() - started < whole / 2


def test_engine_results_are_plain_buffers():
    chain = quindle_odds.live_chain(1, 100, 20, 60, [1, 2], 5)
    for name in ("q_rows", "q_cols", "r_rows", "r_cols"):
        assert len(chain[name]) % 4 == 0
    rows = np.frombuffer(chain["q_rows"], dtype=np.int32)
    assert np.all(np.diff(rows) >= 0) and rows.max() < chain["transient_count"]
    outcomes = set(np.frombuffer(chain["absorbing_outcomes"], dtype=np.uint8).tolist())
    assert outcomes <= set(range(len(quindle_odds.OUTCOME_WORDS)))
    assert chain["states"] == chain["transient_count"] + chain["absorbing_count"]


# ---- the interpreter lock --------------------------------------------------------------------

ENGINE_AT_WORK = {  # each near the state cap, so the call lasts a while
    "fixed_plan": lambda: quindle_odds.fixed_plan(0.05, 100, 20, 60),
    "live_chain": lambda: quindle_odds.live_chain(0.01, 2000, 400, 1200, [1, 2, 4, 8], None),
    "ceiling": lambda: quindle_odds.ceiling(1000, 200, 600, None, [0.1]),
    "slow_solve": lambda: quindle_odds.live_chain(
        1, 5000, 1000, 5000, [1, 3, 9, 27, 81, 243, 729], None
    ),
}


@pytest.fixture
def no_forced_switches():
    """The lock changes hands only where its holder lets go of it."""
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000)
    yield
    sys.setswitchinterval(interval)


@pytest.mark.parametrize("call", ENGINE_AT_WORK.values(), ids=ENGINE_AT_WORK)
def test_other_threads_run_while_the_engine_works(call, no_forced_switches):
    # The main thread can set the flag while the worker is inside the call only if the engine
    # let go of the lock. Holding it, the flag is never seen; letting go, a try misses only if
    # the main thread is not scheduled before the call ends, so a few tries are allowed.
    for _ in range(20):
        inside, flag, seen = threading.Event(), threading.Event(), []

        def work():
            inside.set()
            call()
            seen.append(flag.is_set())

        worker = threading.Thread(target=work)
        worker.start()
        inside.wait()
        flag.set()
        worker.join()
        if seen[0]:
            break
    assert seen == [True]
