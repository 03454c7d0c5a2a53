"""The odds engine's ceiling on settings from the bytes ("balance goal loss table_limit |
chips", see text_args.py; None for no table limit), held against the plain-Python value
iteration of the tests (tests/support/ceiling_reference.py) where the setting is small
enough for it: the chance from every balance the run reaches to 1e-9, a stake there that
the chips make and that is one of the best, and the figures of betting those stakes.
Elsewhere the engine must answer or refuse with TypeError or ValueError."""

import harness
import quindle_odds
from exact import REFUSALS, close, grid_balances
from support import ceiling_reference as reference
from text_args import groups

# The ceiling's work grows with the square of its balances, and more where the table
# limit binds: under ASan 20,000 balances at a limit of 5 ran 281 s to the work cap,
# 5,000 at a limit of 1 took 7 s, 2,000 at 0.5 under 1 s.
STATE_LIMIT = 3_000
# The reference tries every cent up to the balance above the floor at every balance.
REFERENCE_WORK = 100_000
REFERENCE_STATES = 300  # where the figures of the reported stakes are solved densely too


def sizes(amounts, chips):
    """(balances on the chips' grid, the reference's work), or None for what is refused
    at once."""
    try:
        _, goal, loss, _ = amounts
        balances = grid_balances(goal, loss, chips)
        span_cents = (round(float(goal), 2) + round(float(loss), 2)) * 100
    except (TypeError, ValueError, OverflowError):
        return None
    return balances, balances * span_cents


def by_cents(solved):
    as_floats = (memoryview(solved[name]).cast("d") for name in ("balances", "stakes", "chances"))
    return {round(b * 100): (round(s * 100), c) for b, s, c in zip(*as_floats)}


def check_against_reference(amounts, chips, solved):
    where = f"ceiling{(*amounts, chips)}"
    # A chip given twice is the same chip to the engine; the stand-in's table refuses it.
    distinct = list({round(float(chip) * 100): chip for chip in chips}.values())
    values, allowed = reference.ceiling(*amounts, distinct)
    start = reference.cents(amounts[0])
    if not close(solved["goal_chance"], values[start]):
        raise harness.Finding(
            f"{where}: engine {solved['goal_chance']!r}, reference {values[start]!r}"
        )
    grid = by_cents(solved)
    for cents, stakes in allowed.items():
        if cents not in grid:
            raise harness.Finding(f"{where}: balance {cents / 100} is reached, not on the grid")
        stake, chance = grid[cents]
        if not close(chance, values[cents]):
            raise harness.Finding(
                f"{where}: at {cents / 100} engine {chance!r}, reference {values[cents]!r}"
            )
        if (stake not in stakes) if stakes else stake != 0:
            raise harness.Finding(
                f"{where}: at {cents / 100} a stake of {stake / 100}, "
                f"allowed: {[s / 100 for s in stakes]}"
            )
        if stake and not close(
            reference.HIT * values[cents + 2 * stake] + reference.MISS * values[cents - stake],
            values[cents],
        ):
            raise harness.Finding(
                f"{where}: at {cents / 100} the stake {stake / 100} is not one of the best"
            )
    if len(allowed) <= REFERENCE_STATES:
        chance, rounds, _ = reference.policy_figures(
            amounts[0], amounts[1], lambda cents: grid[cents][0] if cents in grid else 0
        )
        if not (close(solved["goal_chance"], chance) and close(solved["expected_rounds"], rounds)):
            raise harness.Finding(
                f"{where}: engine {solved['goal_chance']!r}, "
                f"{solved['expected_rounds']!r} rounds; its stakes give "
                f"{chance!r}, {rounds!r}"
            )


def case(data):
    amounts, chips = groups(data, 2)
    size = sizes(amounts, chips)
    if size is not None and size[0] > STATE_LIMIT:
        return (lambda: None), []

    def call():
        try:
            solved = quindle_odds.ceiling(*amounts, chips)
        except REFUSALS:
            return
        if size is not None and size[1] <= REFERENCE_WORK:
            check_against_reference(amounts, chips, solved)

    return call, [chips]


if __name__ == "__main__":
    harness.main(case, instrument=["support.ceiling_reference"])
