"""Stand-in for the host spin module: one simulated European wheel, 0-36.

spin_wheel() draws from a module-level random.Random, seeded from fresh
randomness at import; seed(n) makes the draws reproducible. script([...])
makes the next spins come from a list, after which the wheel draws again.
Calls are not logged (the analysis draws millions of spins).
"""

import numbers
import random

_wheel = random.Random()
_rng = _wheel  # what spin_wheel draws from: the wheel, or a script in front of it


def spin_wheel():
    """The winning number of one simulated spin, an int 0-36."""
    return _rng.randrange(37)


def seed(n=None):
    """Seeds the wheel (None: fresh randomness). A pending script stays in front."""
    _wheel.seed(n)


class _Script:
    # Stands in for the wheel until its numbers run out; spin_wheel itself stays
    # the plain one-line draw.
    def __init__(self, numbers_to_come):
        self.numbers = list(numbers_to_come)
        self.numbers.reverse()

    def randrange(self, stop):
        global _rng
        number = self.numbers.pop()
        if not self.numbers:
            _rng = _wheel
        return number


def script(numbers_to_come):
    """The next spins are these numbers, in order; then the wheel draws again.
    An empty list drops a pending script."""
    global _rng
    values = list(numbers_to_come)
    for v in values:
        if isinstance(v, bool) or not isinstance(v, numbers.Integral) or not 0 <= v <= 36:
            raise ValueError(f"scripted spins must be numbers 0-36, found {v!r}")
    _rng = _Script(int(v) for v in values) if values else _wheel


def scripted_left():
    """How many scripted spins are still to come."""
    return 0 if _rng is _wheel else len(_rng.numbers)
