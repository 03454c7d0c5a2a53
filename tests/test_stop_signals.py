"""The stop handlers (quindle_sim.console.stop_signals), in this process: a stop raised where
Python only reports errors (a weakref callback, as an import's are) is raised again,
a stop swallowed on its way is seen at the next safe point and by the next signal, one
being kept is not cut, and every status comes from the first stop signal."""

import signal
import time
import weakref

import pytest

from quindle_sim.console import stop_signals
from quindle_sim.console.exits import stopped_by
from quindle_sim.console.guard import Stopped

HANG_GUARD = 10  # seconds; a stop that never comes again fails the test instead


@pytest.fixture
def handlers():
    stop_signals.install()
    stop_signals.release()
    yield
    stop_signals.finished()


def stop_in_a_weakref_callback(signum):
    """The signal comes while a weakref callback runs: the handler raises inside it."""

    class Thing:
        pass

    def callback(ref):
        signal.raise_signal(signum)
        for _ in range(3):  # the handler runs at the first check of the loop, in here
            pass

    thing = Thing()
    kept = weakref.ref(thing, callback)
    del thing
    return kept


@pytest.mark.parametrize("seen_by", ["the next safe point", "its delivery again"])
def test_a_stop_lost_in_a_callback_is_raised_again_without_a_word(handlers, capfd, seen_by):
    with pytest.raises(KeyboardInterrupt) as raised:
        stop_in_a_weakref_callback(signal.SIGINT)
        if seen_by == "the next safe point":
            stop_signals.check()
        time.sleep(HANG_GUARD)
    assert raised.value.signum == signal.SIGINT
    if seen_by == "the next safe point":  # the second delivery still comes: it stops too
        with pytest.raises(KeyboardInterrupt):
            time.sleep(HANG_GUARD)
    assert capfd.readouterr().err == ""  # no "Exception ignored in ..."


def test_a_stop_swallowed_on_its_way_is_raised_by_the_next_check_and_the_next_signal(handlers):
    try:  # as code that drops whatever error comes would
        signal.raise_signal(signal.SIGTERM)
        time.sleep(HANG_GUARD)
    except KeyboardInterrupt:
        pass
    with pytest.raises(KeyboardInterrupt) as checked:
        stop_signals.check()
    with pytest.raises(KeyboardInterrupt) as second:
        signal.raise_signal(signal.SIGHUP if hasattr(signal, "SIGHUP") else signal.SIGINT)
        time.sleep(HANG_GUARD)
    # The first signal names the stop, whichever raised it.
    assert checked.value.signum == second.value.signum == signal.SIGTERM
    assert Stopped("kept").status == stopped_by(signal.SIGTERM) == 143


def test_a_stop_taken_drops_the_later_signals_while_it_is_kept(handlers):
    with pytest.raises(KeyboardInterrupt):
        signal.raise_signal(signal.SIGINT)
        time.sleep(HANG_GUARD)
    with stop_signals.shielded():
        signal.raise_signal(signal.SIGTERM)
        time.sleep(0.01)
    signal.raise_signal(signal.SIGTERM)  # still dropped: the command is stopping
    time.sleep(0.01)
    stop_signals.check()
    assert stop_signals.requested() == signal.SIGINT


def test_a_stop_held_is_raised_when_released_and_one_after_the_outcome_is_only_noted():
    stop_signals.install()  # held until release(), as from the tool's first line
    try:
        signal.raise_signal(signal.SIGTERM)
        time.sleep(0.01)
        with pytest.raises(KeyboardInterrupt) as released:
            stop_signals.release()
        assert released.value.signum == signal.SIGTERM
    finally:
        stop_signals.finished()
    stop_signals.install()
    try:
        stop_signals.release()
        stop_signals.begin_ending()
        signal.raise_signal(signal.SIGINT)
        time.sleep(0.01)
        assert (stop_signals.late(), stop_signals.requested()) == (signal.SIGINT, None)
    finally:
        stop_signals.finished()
