"""The analysis written as plain Python, for the analysis tests and
bench/analysis.py.

The functions below are the plan's formulas as Python expressions; whatever
Python's number rules give for them is what the module must give.
"""


def simulator(base_unit, initial_balance, goal, max_loss, spin_wheel):
    if not base_unit > 0:
        raise ValueError(
            f"Quindle_Simulator() argument 'base_unit' must be greater than 0, not {base_unit!r}"
        )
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


def optimal_base_unit(initial_balance, goal, max_loss, base_units, spin_wheel):
    """(the chip with the best estimate, that estimate); chips above the goal, the
    balance or the loss limit, or not above 0, are not estimated and count 0.0."""
    percentages = [
        percentage(chip, initial_balance, goal, max_loss, spin_wheel)
        if 0 < chip and chip <= goal and chip <= initial_balance and chip <= max_loss
        else 0.0
        for chip in base_units
    ]
    best = max(percentages)
    return base_units[percentages.index(best)], best
