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


def assert_no_leaks(call, watched=(), *, expect=(), warmup=5, repeat=200,
                    bytes_per_call=16):
    """Runs `call` `warmup` + `repeat` times (`expect`: exceptions it may raise).

    Fails when the reference count of any object in `watched` changed, or when
    gc-tracked objects or traced memory grow with the number of calls.
    """
    expect = tuple(expect) if isinstance(expect, (tuple, list)) else (expect,)
    watched = list(watched)
    half = max(repeat // 2, 1)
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
        # Two equal halves: a leak grows in both, while the interpreter's and
        # the libraries' one-time growth (caches filling up) shows in one.
        for _ in range(2):
            for _ in range(half):
                _run(call, expect)
            gc.collect()
            memory.append(tracemalloc.get_traced_memory()[0])
            objects.append(len(gc.get_objects()))
    finally:
        tracemalloc.stop()
    counts_after = [sys.getrefcount(obj) for obj in watched]

    changed = [(type(obj).__name__, before, after)
               for obj, before, after in zip(watched, counts_before, counts_after)
               if before != after]
    assert not changed, f"reference counts changed: {changed}"
    # One object or a few bytes per call would add up to `half` or more.
    grown_objects = min(objects[1] - objects[0], objects[2] - objects[1])
    assert grown_objects < half // 4 + 1, (
        f"gc objects grew by {objects[1] - objects[0]} and {objects[2] - objects[1]} "
        f"over two rounds of {half} calls")
    grown = min(memory[1] - memory[0], memory[2] - memory[1])
    assert grown < bytes_per_call * half or not CHECK_MEMORY, (
        f"traced memory grew by {memory[1] - memory[0]} and {memory[2] - memory[1]} bytes "
        f"over two rounds of {half} calls")
