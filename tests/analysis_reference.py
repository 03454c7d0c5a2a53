"""The analysis written as plain Python, and a scripted wheel, for the analysis tests.

The functions below are the plan's formulas as Python expressions; whatever
Python's number rules give for them is what the module must give.
"""
import collections
import random


def simulator(base_unit, initial_balance, goal, max_loss, spin_wheel):
    if not base_unit > 0:
        raise ValueError(f"base_unit must be greater than 0, not {base_unit!r}")
    initial_balance = round(initial_balance, 2)
    initial_balance_1 = initial_balance
    balance = round(initial_balance, 2)
    max_loss = round(max_loss, 2)
    goal = round(goal, 2)
    bet_amount = 2 * base_unit
    while balance >= initial_balance - max_loss + bet_amount and balance < initial_balance + goal:
        result = spin_wheel()
        balance = balance - bet_amount
        balance = round(balance, 2)
        if 13 <= result <= 36:
            balance = balance + round(3 * bet_amount / 2)
            if balance > initial_balance_1:
                initial_balance_1 = balance
                bet_amount = 2 * base_unit
        else:
            bet_amount = 3 * bet_amount
    return "yes" if balance >= initial_balance + goal else "no"


def percentage(base_unit, initial_balance, goal, max_loss, spin_wheel):
    result = 0
    repetition = 10000
    for _ in range(repetition):
        if simulator(base_unit, initial_balance, goal, max_loss, spin_wheel) == "yes":
            result += 1
    return round(result * 100 / repetition, 2)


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
