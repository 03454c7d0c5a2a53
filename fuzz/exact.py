"""What the engine's targets share: the tolerance of a comparison with a reference, the
refusals an argument may get, and how many balances a setting has on its cents grid."""

import math

REFUSALS = (TypeError, ValueError)
# About a second under ASan; a finding's timeout is 60 s (commit 17c600a: 203,791 states
# took 3.9 s normally and passed it).
STATE_LIMIT = 20_000


def close(a, b, tolerance=1e-9):
    return math.isclose(a, b, rel_tol=tolerance, abs_tol=tolerance)


def grid_balances(goal, max_loss, stakes):
    """Balances between the floor and the goal on the cents that divide every stake
    (0.96 and 1.93 reach every cent, however large the stakes are); 0 when no stake pays,
    which is refused at once. Raises TypeError, ValueError or OverflowError for what is
    no amount."""
    cents = [round(abs(float(stake)) * 100) for stake in stakes]
    paying = [c for c in cents if 0 < c < 10**15]
    grid = math.gcd(*paying) if paying else 0
    return (abs(float(goal)) + abs(float(max_loss))) * 100 / grid if grid else 0
