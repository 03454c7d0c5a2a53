"""The one timing rule of the benchmarks: the best of a few calls, since a busy
machine only ever makes a call slower."""

import time


def best_time(call, repeat):
    """(the fastest of `repeat` calls in seconds, what the last call returned)."""
    best, result = float("inf"), None
    for _ in range(repeat):
        start = time.perf_counter()
        result = call()
        best = min(best, time.perf_counter() - start)
    return best, result


def stand_in_table():
    """(chips, dozen and column limit) of the stand-in's default table, afresh."""
    import Velmora

    Velmora.reset()
    chips = Velmora.get_base_units("Casino", "Table 1", "EUR")
    return chips, Velmora.max_bets("Casino", "Table 1")[Velmora.DOZEN_LIMIT_INDEX]


def one_estimate(repeat):
    """The yardstick of every ratio: (seconds, percentage) of one
    Quindle_Percentage(1, 100, 20, 60, None, True) on the stand-in's Oddsmill, seeded."""
    import Oddsmill
    import Quindle

    Quindle.Oddsmill = Oddsmill
    Oddsmill.seed(7)
    return best_time(
        lambda: Quindle.Quindle_Percentage(1, 100, 20, 60, None, True), max(3, repeat // 2)
    )
