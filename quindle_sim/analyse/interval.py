"""The 95% interval of a share of runs.

The Wilson score interval (scipy's binomtest): unlike the normal approximation it stays
within 0 to 1 and holds up for a share near 0 or 1 and for a few runs.
"""

CONFIDENCE = 0.95


def interval(successes: int, trials: int) -> tuple[float, float]:
    """(low, high) as chances from 0 to 1; `trials` above 0."""
    from scipy.stats import binomtest  # a heavy import, only when a share is shown

    found = binomtest(successes, trials).proportion_ci(confidence_level=CONFIDENCE, method="wilson")
    return float(found.low), float(found.high)
