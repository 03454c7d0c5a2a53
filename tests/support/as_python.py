"""Quindle_Simulator held against the same plan in plain Python
(support/analysis_reference.py) on identical spins."""

import Quindle
from support.analysis_reference import simulator as reference
from support.fake_host import bound
from support.wheels import Wheel


def outcome(call):
    try:
        return call()
    except Exception as error:  # the module must raise what Python raises
        return type(error), str(error)


def assert_as_python(args, spins=(), seed=None):
    """The module and the plain-Python plan give the same answer (or error) and
    draw the same number of spins from identical sequences."""
    with bound("Oddsmill", Wheel(spins, seed)) as wheel:
        got = outcome(lambda: Quindle.Quindle_Simulator(*args))
    expected_wheel = Wheel(spins, seed)
    expected = outcome(lambda: reference(*args, expected_wheel.spin_wheel))
    assert (got, wheel.drawn) == (expected, expected_wheel.drawn)
    return got, wheel.drawn
