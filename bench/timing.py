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
