"""The best progressions of a small space by exhaustive enumeration, each priced by the
plain-Python live plan (support.odds_reference)."""
import itertools

from support import odds_reference


def best_progressions(base_unit, initial_balance, goal, max_loss, table_limit, max_steps,
                      max_stake):
    """[(chance of "Won", progression, shortest prefix that plays alike or None)] for every
    progression, best first; ties to the shorter, then the smaller stakes. A prefix plays
    alike when its chance, expected rounds and states are those of the progression: the
    steps after it are never played."""
    figures = {}
    for steps in range(1, max_steps + 1):
        for progression in itertools.product(range(1, max_stake + 1), repeat=steps):
            chances, rounds, states = odds_reference.live_plan(
                base_unit, initial_balance, goal, max_loss, list(progression), table_limit)
            figures[progression] = (chances["Won"], rounds, states)

    def alike(progression):
        chance, rounds, states = figures[progression]
        for k in range(1, len(progression)):
            c, r, n = figures[progression[:k]]
            if n == states and abs(c - chance) < 1e-13 and abs(r - rounds) < 1e-12:
                return progression[:k]
        return None

    priced = [(figures[p][0], p, alike(p)) for p in figures]
    return sorted(priced, key=lambda p: (-round(p[0], 12), len(p[1]), p[1]))
