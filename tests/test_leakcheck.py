"""The leak checker must itself catch the leaks it is there for."""

import ctypes

import pytest

from support import leakcheck
from support.leakcheck import assert_no_leaks


def test_passes_for_a_clean_call():
    data = [1.5, 2.5]
    assert_no_leaks(lambda: sum(data), [data])


def test_catches_a_leaked_reference():
    victim = [object()]
    leak = ctypes.pythonapi.Py_IncRef
    leak.argtypes = [ctypes.py_object]
    with pytest.raises(AssertionError, match="reference counts changed"):
        assert_no_leaks(lambda: leak(victim), [victim], repeat=20)


def test_catches_accumulating_objects():
    kept = []
    with pytest.raises(AssertionError, match="gc objects grew|traced memory grew"):
        assert_no_leaks(lambda: kept.append([0.5]))


@pytest.mark.skipif(not leakcheck.CHECK_MEMORY, reason="byte count off under plain malloc")
def test_catches_growing_memory():
    kept = []
    with pytest.raises(AssertionError, match="traced memory grew"):
        assert_no_leaks(lambda: kept.append(float(len(kept)) + 0.5))
