"""Spin sources: a scripted and seeded wheel that counts its spins, the two
kinds of spin_wheel a host may have (a Python function, a C-level callable),
and the two kinds of Oddsmill that hold one."""

import collections
import itertools
import random
import types


class Wheel:
    """Stands in for the Oddsmill module: scripted spins first, then a seeded
    draw (or an error when no seed was given); counts the spins drawn."""

    def __init__(self, spins=(), seed=None):
        self.script = collections.deque(spins)
        self.rng = None if seed is None else random.Random(seed)
        self.drawn = 0

    def spin_wheel(self):
        self.drawn += 1
        if self.script:
            return self.script.popleft()
        if self.rng is None:
            raise AssertionError(f"spin {self.drawn} drawn, only {self.drawn - 1} scripted")
        return self.rng.randrange(37)


def python_wheel(seed):
    """As a host writes it: `random.randrange(37)`."""
    rng = random.Random(seed)

    def spin_wheel():
        return rng.randrange(37)

    return spin_wheel


def c_level_wheel(seed, length):
    """itertools.cycle(...).__next__: no bytecode runs to draw a spin."""
    rng = random.Random(seed)
    return itertools.cycle([rng.randrange(37) for _ in range(length)]).__next__


def spin_source(spin_wheel):
    """An Oddsmill holding `spin_wheel`, not a module: the simulator looks its
    attribute up again at every spin."""
    return types.SimpleNamespace(spin_wheel=spin_wheel)


def spin_module(spin_wheel):
    """An Oddsmill holding `spin_wheel` that is a real module, as the host's is:
    the simulator keeps its look-ups while the module's dictionary is unchanged."""
    module = types.ModuleType("Oddsmill")
    module.spin_wheel = spin_wheel
    return module
