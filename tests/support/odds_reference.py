"""Both plans' exact odds worked out in plain Python, for the engine's tests.

The states are found with the plans' formulas as Python expressions (so Python's own
number rules decide every amount), and solved by the textbook route: the fixed plan by
recursion over its acyclic states, the live plan by a dense linear solve of its absorbing
chain. Only for small settings.
"""

import numpy as np

WIN, LOSS = 24 / 37, 13 / 37  # the fixed plan: 13-36 wins
HIT, MISS = 12 / 37, 25 / 37  # the live plan: a dozen or column


def fixed_plan(base_unit, initial_balance, goal, max_loss):
    """(chance of "yes", expected spins, number of states)."""
    initial_balance = round(initial_balance, 2)
    balance = round(initial_balance, 2)
    max_loss = round(max_loss, 2)
    goal = round(goal, 2)
    first = 2 * base_unit

    def spins(state):
        balance, best, bet_amount = state
        return (
            balance >= initial_balance - max_loss + bet_amount and balance < initial_balance + goal
        )

    def after(state):
        balance, best, bet_amount = state
        balance = round(balance - bet_amount, 2)
        won = balance + round(3 * bet_amount / 2)
        win = (won, won, first) if won > best else (won, best, bet_amount)
        return win, (balance, best, 3 * bet_amount)

    values = {}
    start = (balance, initial_balance, first)
    stack = [start]
    while stack:  # post-order without recursion
        state = stack[-1]
        if state in values:
            stack.pop()
            continue
        if not spins(state):
            values[state] = (1.0 if state[0] >= initial_balance + goal else 0.0, 0.0)
            stack.pop()
            continue
        win, loss = after(state)
        if win == state:  # a win that changes nothing only repeats the spin
            if loss in values:
                chance, rounds = values[loss]
                values[state] = (chance, (1 + LOSS * rounds) / LOSS)
                stack.pop()
            else:
                stack.append(loss)
            continue
        missing = [s for s in (win, loss) if s not in values]
        if missing:
            stack.extend(missing)
            continue
        values[state] = (
            WIN * values[win][0] + LOSS * values[loss][0],
            1 + WIN * values[win][1] + LOSS * values[loss][1],
        )
        stack.pop()
    chance, rounds = values[start]
    return chance, rounds, len(values)


def live_plan(base_unit, initial_balance, goal, max_loss, progression, table_limit=None):
    """({outcome word: chance}, expected rounds, number of states)."""
    initial_balance = round(initial_balance, 2)
    balance = round(initial_balance, 2)
    max_loss = round(max_loss, 2)
    goal = round(goal, 2)

    def stake(step):
        return round(progression[step] * base_unit, 2)

    def plays(state):
        balance, step = state
        return (
            balance >= (initial_balance - max_loss) + stake(step)
            and balance < initial_balance + goal
            and (table_limit is None or progression[step] * base_unit <= table_limit)
        )

    def outcome(state):
        balance, step = state
        if balance >= initial_balance + goal:
            return "Won"
        if balance < (initial_balance - max_loss) + stake(step) and balance != initial_balance:
            return "Lost"
        if table_limit is not None and stake(step) > table_limit:
            return "Table Limit"
        return "Tied"

    def after(state):
        balance, step = state
        balance = round(balance - round(stake(step), 2), 2)
        hit = round(balance + 3 * progression[step] * round(base_unit, 2), 2)
        return (hit, 0), (balance, (step + 1) % len(progression))

    start = (balance, 0)
    index = {start: 0}
    order = [start]
    for state in order:
        if plays(state):
            for nxt in after(state):
                if nxt not in index:
                    index[nxt] = len(order)
                    order.append(nxt)
    transient = [s for s in order if plays(s)]
    words = ("Won", "Lost", "Table Limit", "Tied")
    if not plays(start):
        return {w: float(outcome(start) == w) for w in words}, 0.0, len(order)
    row = {s: i for i, s in enumerate(transient)}
    size = len(transient)
    matrix = np.eye(size)
    ends = np.zeros((size, len(words) + 1))
    for s in transient:
        for nxt, chance in zip(after(s), (HIT, MISS)):
            if nxt in row:
                matrix[row[s], row[nxt]] -= chance
            else:
                ends[row[s], words.index(outcome(nxt))] += chance
        ends[row[s], -1] = 1.0  # one round played here
    solved = np.linalg.solve(matrix, ends)[row[start]]
    return dict(zip(words, solved[:-1].tolist())), float(solved[-1]), len(order)
