"""Checks that a call leaves no Python objects behind, however often it runs.

A leaked reference shows in three places: the reference count of an argument
object that the call touched, the number of objects the garbage collector
tracks, and the memory tracemalloc sees. Only fresh, non-immortal objects say
anything about reference counts (on 3.12 None, small ints and interned strings
are immortal), so callers pass the lists, dicts, floats, big ints and built
strings that they handed to the call.
"""

import gc
import os
import sys
import tracemalloc

# Under the plain malloc allocator (the sanitizer run) the traced memory of
# ordinary file and temp-file work wanders by kilobytes from round to round,
# in pure Python code too; the byte count is then left to the normal run.
CHECK_MEMORY = not os.environ.get("PYTHONMALLOC", "").startswith("malloc")


def _run(call, expect):
    try:
        call()
    except expect:
        pass


ROUNDS = 4


def assert_no_leaks(call, watched=(), *, expect=(), warmup=5, repeat=200, bytes_per_call=16):
    """Runs `call` `warmup` + `repeat` times (`expect`: exceptions it may raise).

    Fails when the reference count of any object in `watched` changed, or when
    gc-tracked objects or traced memory grow with the number of calls.
    """
    expect = tuple(expect) if isinstance(expect, (tuple, list)) else (expect,)
    watched = list(watched)
    calls_per_round = max(repeat // ROUNDS, 1)
    for _ in range(warmup):
        _run(call, expect)
    gc.collect()
    counts_before = [sys.getrefcount(obj) for obj in watched]
    objects = [len(gc.get_objects())]
    memory = []
    tracemalloc.start()
    try:
        # A first round after starting the trace, so lazily made caches of the
        # interpreter (type caches, free lists) are counted in the baseline.
        for _ in range(warmup):
            _run(call, expect)
        gc.collect()
        memory.append(tracemalloc.get_traced_memory()[0])
        # Equal rounds: a leak grows in every one, while the interpreter's and
        # the libraries' own growth (caches and arenas filling up, which file
        # work keeps doing for a thousand calls or so) dies down, so at least
        # one round stays quiet.
        for _ in range(ROUNDS):
            for _ in range(calls_per_round):
                _run(call, expect)
            gc.collect()
            memory.append(tracemalloc.get_traced_memory()[0])
            objects.append(len(gc.get_objects()))
    finally:
        tracemalloc.stop()
    counts_after = [sys.getrefcount(obj) for obj in watched]

    changed = [
        (type(obj).__name__, before, after)
        for obj, before, after in zip(watched, counts_before, counts_after)
        if before != after
    ]
    assert not changed, f"reference counts changed: {changed}"
    # One object or a few bytes per call would add up to a round's calls or more.
    object_growth = [b - a for a, b in zip(objects, objects[1:])]
    assert min(object_growth) < calls_per_round // 4 + 1, (
        f"gc objects grew by {object_growth} over {ROUNDS} rounds of {calls_per_round} calls"
    )
    memory_growth = [b - a for a, b in zip(memory, memory[1:])]
    assert min(memory_growth) < bytes_per_call * calls_per_round or not CHECK_MEMORY, (
        f"traced memory grew by {memory_growth} bytes over {ROUNDS} rounds of "
        f"{calls_per_round} calls"
    )
