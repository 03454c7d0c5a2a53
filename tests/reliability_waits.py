"""The module's long waits, each set up to last for ever, for the interrupt
tests: `python reliability_waits.py <wait> [folder [seconds]]` prints "ready",
enters the wait and prints "interrupted" when KeyboardInterrupt comes out of it.
With `seconds` (for Windows, where no POSIX SIGINT can be sent), it interrupts
itself that long after "ready".

Where it can, the host inside a wait is made of C callables (operator.is_,
itertools objects, abs as the sleep), so that no Python code runs in the loop
and only the module's own signal checks can notice Ctrl+C. Such a loop never
lets another Python thread of its process run either, which is why the signal
comes from the test's process or from a thread that needs no GIL.
"""
import itertools
import operator
import os
import sys
import time
import types

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(os.path.dirname(HERE), "host")]

import Quindle  # noqa: E402

C_TIME = types.SimpleNamespace(time=time.time, sleep=abs)  # sleeps cost nothing
TABLE_LIMITS = [1, 2, 3, 4, 5, 500]


def strategy(number):
    return Quindle.Quindle_Strategy("casino", "table", "EUR", 1.0, 100.0, 5.0, 50.0, number,
                                    "to@example.org", "v1", False)


def form(folder):
    # No form arrives; the real time module paces the polls.
    os.environ["APPDATA"] = folder
    os.makedirs(os.path.join(folder, "Ostrevan_Roulette"), exist_ok=True)
    open(os.path.join(folder, "Ostrevan_Roulette", "form_data.txt"), "w").close()
    Quindle.Velmora = None  # never reached
    return lambda: strategy(0)


def light(folder):
    Quindle.Velmora = types.SimpleNamespace(
        max_bets=lambda c, t: TABLE_LIMITS,
        is_light=operator.is_not,  # two different texts: always true
        mute=operator.is_, speak_message=list)
    Quindle.time = C_TIME
    return lambda: strategy([1, 0, [1]])


def no_bets(folder):
    Quindle.Velmora = types.SimpleNamespace(
        max_bets=lambda c, t: TABLE_LIMITS,
        is_light=operator.is_,  # always false
        find_best_combination=itertools.chain,
        can_I_bet=operator.is_)  # always false
    Quindle.time = C_TIME
    return lambda: strategy([1, 0, [1]])


def _scan(casino):
    # Every result is 5: the first dozen is hit each spin, so never chosen.
    Quindle.Velmora = types.SimpleNamespace(
        save_last_results=operator.is_, can_I_bet=operator.is_,
        is_there_a_difference=operator.is_,  # Stake_us: nothing changed
        result_check=lambda c, t, p: 5,
        get_base_units=lambda c, t, cur: [1], click_at_base_unit=lambda *a: None,
        click_on_black=operator.is_, click_at_undo=lambda *a: None,
        bet_time_closed=operator.is_)
    Quindle.time = C_TIME
    return lambda: Quindle.scan_n_numbers(casino, "table", "EUR", 10.0, 10.0, "v1", 2, 1,
                                          [5], False)


def scan(folder):
    return _scan("Casino")


def stake_us_scan(folder):
    return _scan("Stake_us")


def _winning_spins():
    # Every spin wins one unit, so a run to a goal of 100,000 takes 100,000 spins.
    Quindle.Oddsmill = types.SimpleNamespace(spin_wheel=itertools.repeat(20).__next__)


def estimate(folder):
    _winning_spins()
    return lambda: Quindle.Quindle_Percentage(1.0, 100.0, 100000.0, 50.0, None, True)


def simulated_run(folder):
    _winning_spins()
    return lambda: Quindle.Quindle_Simulator(1.0, 100.0, 1e12, 50.0)


def base_unit_search(folder):
    _winning_spins()
    Quindle.Velmora = types.SimpleNamespace(get_base_units=lambda c, t, cur: [1.0, 2.0])
    return lambda: Quindle.Quindle_Optimal_Base_Unit("c", "t", "EUR", 100.0, 100000.0, 50.0,
                                                     None)


WAITS = {f.__name__: f for f in (form, light, no_bets, scan, stake_us_scan, estimate,
                                 simulated_run, base_unit_search)}


def interrupt_after(seconds):
    """Ctrl+C from inside the process on Windows: after `seconds` a thread of
    Windows' timer queue calls PyErr_SetInterrupt, the call behind
    _thread.interrupt_main(). A Python timer thread could not, since it needs
    the GIL, which a wait made of C callables never gives up; Windows' own
    Ctrl+C handler thread trips the signal in the same way, without the GIL."""
    import ctypes
    from ctypes import wintypes

    kernel32 = ctypes.WinDLL("kernel32", use_last_error=True)
    callback_type = ctypes.WINFUNCTYPE(None, ctypes.c_void_p, wintypes.BOOLEAN)
    # The function itself is the callback (its two arguments are ignored on
    # x64), so no Python code runs on the timer thread.
    callback = ctypes.cast(ctypes.pythonapi.PyErr_SetInterrupt, callback_type)
    timer = wintypes.HANDLE()
    execute_only_once = 0x8
    if not kernel32.CreateTimerQueueTimer(ctypes.byref(timer), None, callback, None,
                                          round(seconds * 1000), 0, execute_only_once):
        raise ctypes.WinError(ctypes.get_last_error())


if __name__ == "__main__":
    call = WAITS[sys.argv[1]](sys.argv[2] if len(sys.argv) > 2 else "")
    print("ready", flush=True)
    if len(sys.argv) > 3:
        interrupt_after(float(sys.argv[3]))
    try:
        call()
    except KeyboardInterrupt:
        print("interrupted", flush=True)
        sys.exit(0)
    print("returned", flush=True)
    sys.exit(1)
