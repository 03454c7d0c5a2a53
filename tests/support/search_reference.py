"""The best rows of a small space of progressions by exhaustive enumeration, in plain
Python: every progression priced by a dense solve of its chain (Python's own number rules
decide every amount), then folded and grouped by the rules the search states:

- two progressions play alike when, from every balance a run of misses starts at (the start,
  and wherever a hit lands), both place the same stakes along it; a progression is folded
  into the first that plays alike it, by the tie rule's order (the shorter, then the
  smaller stakes);
- its row: the first beginning c[:i] (i >= 2) whose own last step a run of c[:i] plays less
  than RARE times on average puts it in the row of c[:i-1] with a rare tail; else the row
  is its own, shared with that rare-tail row when its own wrap (a miss on the last step that
  goes on at the first) comes less than RARE times a run.

Rows are ranked by their best member: the chance to 12 decimals, then the shorter, then the
smaller stakes."""

import itertools

import numpy as np

HIT, MISS = 12 / 37, 25 / 37
RARE = 0.01
TIE_DIGITS = 12


def rank(chance, progression):
    return (-round(chance, TIE_DIGITS), len(progression), progression)


def play(base_unit, initial_balance, goal, max_loss, progression, table_limit=None):
    """A dict: chance, rounds, states, plays (per step), wrap (plays of the first step right
    after a miss on the last), signature (each balance a run of misses starts at -> the
    stakes placed along it)."""
    initial = round(round(initial_balance, 2), 2)
    floor = round(initial_balance, 2) - round(max_loss, 2)
    target = round(initial_balance, 2) + round(goal, 2)
    steps = len(progression)

    def stake(step):
        return round(progression[step] * base_unit, 2)

    def placeable(balance, step):
        return (
            balance >= floor + stake(step)
            and balance < target
            and (table_limit is None or progression[step] * base_unit <= table_limit)
        )

    index, order, edges = {}, [], []
    absorbing = {}

    def state(balance, step):
        key = (balance, step)
        if placeable(balance, step):
            if key not in index:
                index[key] = len(order)
                order.append(key)
            return ("t", index[key])
        absorbing.setdefault(key, len(absorbing))
        return ("a", key)

    start = state(initial, 0)
    at = 0
    while at < len(order):
        balance, step = order[at]
        booked = round(balance - stake(step), 2)
        won = round(booked + 3 * progression[step] * round(base_unit, 2), 2)
        edges.append((state(won, 0), state(booked, (step + 1) % steps)))
        at += 1
    n = len(order)
    matrix = np.eye(n)
    for a, (hit, miss) in enumerate(edges):
        for (kind, to), chance in ((hit, HIT), (miss, MISS)):
            if kind == "t":
                matrix[to, a] -= chance
    start_vector = np.zeros(n)
    if start[0] == "t":
        start_vector[start[1]] = 1.0
    visits = np.linalg.solve(matrix, start_vector) if n else np.zeros(0)
    chance = 0.0 if start[0] == "t" else float(initial >= target)
    plays = [0.0] * steps
    wrap = 0.0
    for a, ((balance, step), (hit, miss)) in enumerate(zip(order, edges)):
        plays[step] += visits[a]
        if hit[0] == "a" and hit[1][0] >= target:
            chance += visits[a] * HIT
        if step == steps - 1 and miss[0] == "t":
            wrap += visits[a] * MISS
    hubs = {initial} | {
        balance
        for (kind, (balance, step)) in (
            (hit[0], order[hit[1]] if hit[0] == "t" else hit[1]) for hit, _ in edges
        )
        if balance < target
    }
    signature = {}
    for hub in hubs:
        balance, stakes, misses = hub, [], 0
        while placeable(balance, misses % steps):
            stakes.append(progression[misses % steps])
            balance = round(balance - stake(misses % steps), 2)
            misses += 1
        signature[hub] = tuple(stakes)
    return {
        "chance": chance,
        "rounds": float(visits.sum()),
        "states": n + len(absorbing),
        "plays": plays,
        "wrap": wrap,
        "signature": signature,
    }


def best_rows(base_unit, initial_balance, goal, max_loss, table_limit, max_steps, max_stake, top):
    """[(best chance, best progression, beginning, rare_tail)] of the `top` best rows, best
    first, and the number of progressions folded into a shorter one."""
    played = {}
    for steps in range(1, max_steps + 1):
        for progression in itertools.product(range(1, max_stake + 1), repeat=steps):
            played[progression] = play(
                base_unit, initial_balance, goal, max_loss, progression, table_limit
            )
    first_alike = {}
    for progression in sorted(played, key=lambda p: (len(p), p)):
        first_alike.setdefault(frozenset(played[progression]["signature"].items()), progression)
    rows, folded = {}, 0
    for progression, figures in played.items():
        if first_alike[frozenset(figures["signature"].items())] != progression:
            folded += 1
            continue
        key = None
        for i in range(2, len(progression) + 1):
            if played[progression[:i]]["plays"][-1] < RARE:
                key = (progression[: i - 1], True)
                break
        if key is None:
            key = (progression, figures["wrap"] < RARE)
        best = rows.get(key)
        if best is None or rank(figures["chance"], progression) < rank(*best):
            rows[key] = (figures["chance"], progression)
    ranked = sorted(
        ((chance, progression, key[0], key[1]) for key, (chance, progression) in rows.items()),
        key=lambda row: rank(row[0], row[1]),
    )
    return ranked[:top], folded
