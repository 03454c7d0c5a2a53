"""Hosts and a `time` made of C callables (operator functions, bound methods of
builtin objects, itertools objects), for the interrupt and responsiveness tests
and bench/responsiveness.py: no Python code runs inside a loop on them, so only
the module's own checkpoints can notice Ctrl+C or let another thread run.
Lambdas are left only for answers of a given value: once at set-up (max_bets),
and inside the loop only in the scan away from Stake_us. A C-level host that
only one test uses, shaped by that test's own call, stays beside it
(test_live_run.py, test_scan.py).
"""

import itertools
import operator
import time
import types

C_TIME = types.SimpleNamespace(time=time.time, sleep=abs)  # a sleep that returns at once
TABLE_LIMITS = [1, 2, 3, 4, 5, 500]


def light_table():
    """A table that stays light: is_light gets two different texts, so is_not is true."""
    return types.SimpleNamespace(
        max_bets=lambda c, t: TABLE_LIMITS,
        is_light=operator.is_not,
        mute=operator.is_,
        speak_message=list,
    )


def closed_table():
    """A table that never takes bets."""
    return types.SimpleNamespace(
        max_bets=lambda c, t: TABLE_LIMITS,
        is_light=operator.is_,
        find_best_combination=itertools.chain,
        can_I_bet=operator.is_,
    )


def scan_table():
    """A table for the scan on which no target is ever chosen: every result is 5,
    so the first dozen is hit each spin, and at Stake_us nothing ever changes
    (is_there_a_difference is false), so no result is read there at all."""
    return types.SimpleNamespace(
        save_last_results=operator.is_,
        can_I_bet=operator.is_,
        is_there_a_difference=operator.is_,
        result_check=lambda c, t, p: 5,
        get_base_units=lambda c, t, cur: [1],
        click_at_base_unit=lambda *a: None,
        click_on_black=operator.is_,
        click_at_undo=lambda *a: None,
        bet_time_closed=operator.is_,
    )


def winning_wheel():
    """An Oddsmill whose every spin is 20, a win of the fixed plan."""
    return types.SimpleNamespace(spin_wheel=itertools.repeat(20).__next__)


def chips_table(chips):
    """A table offering `chips`; a search asks for them once, before its loop."""
    return types.SimpleNamespace(get_base_units=lambda *table: chips)
