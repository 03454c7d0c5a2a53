"""The ceiling worked out in plain Python, for the engine's tests: value iteration from 0
over the balances in whole cents, trying every stake that the stand-in's own chip
composition makes (Velmora.combination) at every balance. Only for small settings."""

import numpy as np

import Velmora

HIT, MISS = 12 / 37, 25 / 37


def cents(amount) -> int:
    """An amount in whole cents, rounded to two decimals first as the live run rounds it
    (0.505 is 0.51: its float lies above the half)."""
    return round(round(amount, 2) * 100)


def stakes_allowed(balance, floor, table_limit, chips):
    """Stakes in cents: made by the chips, at most the balance above the floor and the
    table limit."""
    return [
        s
        for s in range(1, balance - floor + 1)
        if (table_limit is None or s <= table_limit * 100)
        and Velmora.combination(chips, s / 100) is not None
    ]


def ceiling(initial_balance, goal, max_loss, table_limit, chips, sweeps=100_000):
    """{balance in cents: best chance of reaching the goal} for the balances the run can
    reach from the initial one, and the stakes allowed at each."""
    start = cents(initial_balance)
    target, floor = start + cents(goal), start - cents(max_loss)
    reach, todo = {start}, [start]
    while todo:
        b = todo.pop()
        if b >= target:
            continue
        for s in stakes_allowed(b, floor, table_limit, chips):
            for nxt in (b + 2 * s, b - s):
                if nxt not in reach:
                    reach.add(nxt)
                    todo.append(nxt)
    allowed = {b: stakes_allowed(b, floor, table_limit, chips) for b in reach if b < target}
    value = {b: (1.0 if b >= target else 0.0) for b in reach}
    for _ in range(sweeps):
        moved = 0.0
        for b, stakes in allowed.items():
            best = max((HIT * value[b + 2 * s] + MISS * value[b - s] for s in stakes), default=0.0)
            moved = max(moved, best - value[b])
            value[b] = best
        if moved < 1e-17:
            break
    return value, allowed


def policy_figures(initial_balance, goal, stake_at):
    """(goal chance, expected rounds, expected final balance) of betting stake_at(balance
    in cents) cents at every balance, by a dense solve over the balances it reaches."""
    start = cents(initial_balance)
    target = start + cents(goal)
    order, index = [start], {start: 0}
    for b in order:
        if b < target and stake_at(b) > 0:
            for nxt in (b + 2 * stake_at(b), b - stake_at(b)):
                if nxt not in index:
                    index[nxt] = len(order)
                    order.append(nxt)
    size = len(order)
    matrix, ends = np.eye(size), np.zeros((size, 3))
    for b, i in index.items():
        if b >= target or stake_at(b) == 0:
            ends[i] = (float(b >= target), 0.0, b / 100)
            continue
        s = stake_at(b)
        matrix[i, index[b + 2 * s]] -= HIT
        matrix[i, index[b - s]] -= MISS
        ends[i, 1] = 1.0
    return tuple(np.linalg.solve(matrix, ends)[0].tolist())
