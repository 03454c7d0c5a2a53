"""The best progressions of a small space by exhaustive enumeration, each priced by the
plain-Python live plan (support.odds_reference)."""
import itertools

from support import odds_reference


def best_progressions(base_unit, initial_balance, goal, max_loss, table_limit, max_steps,
                      max_stake):
    """[(chance of "Won", progression)] for every progression, best first; ties to the
    shorter, then the smaller stakes."""
    priced = []
    for steps in range(1, max_steps + 1):
        for progression in itertools.product(range(1, max_stake + 1), repeat=steps):
            chances, _, _ = odds_reference.live_plan(base_unit, initial_balance, goal, max_loss,
                                                     list(progression), table_limit)
            priced.append((chances["Won"], progression))
    return sorted(priced, key=lambda p: (-round(p[0], 12), len(p[1]), p[1]))
