"""Stand-in for the host spin module."""
import random


def spin_wheel():
    return random.randrange(37)
