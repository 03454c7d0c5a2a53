"""The ceiling of every way of betting and the search for the best progression, against
plain-Python references (value iteration over every stake, exhaustive enumeration) and the
live plan's own exact values."""
import random

import pytest

import quindle_odds
from support import ceiling_reference
from sim import best_plans, odds

P = 12 / 37


def by_cents(ceiling):
    return {round(b * 100): (stake, chance)
            for b, stake, chance in zip(ceiling.balances, ceiling.stakes, ceiling.chances)}


# ---- the ceiling -------------------------------------------------------------------------

@pytest.mark.parametrize("settings", [
    (10, 5, 5, None, [1]),                 # table maximum never binds, goal in one hit
    (20, 10, 12, 2, [1]),                  # table maximum binds
    (10, 15, 4, None, [2, 5]),             # stakes 1 and 3 cannot be made; no one-hit win
    (10, 6, 7, 3, [2, 3]),
    (5, 3.5, 2.5, 1.5, [0.5, 1]),          # a step of 0.5
    (1, 0.6, 0.45, None, [0.1, 0.25]),     # a step of 0.05; the floor is off the grid
])
def test_ceiling_is_value_iteration_over_every_stake(settings):
    initial, goal, max_loss, table_limit, chips = settings
    values, allowed = ceiling_reference.ceiling(*settings)
    ceiling = best_plans.ceiling_odds(*settings)
    assert ceiling.goal_chance == pytest.approx(values[round(initial * 100)], abs=1e-12)
    grid = by_cents(ceiling)
    for cents, stakes in allowed.items():
        stake, chance = grid[cents]
        assert chance == pytest.approx(values[cents], abs=1e-12)
        # the stake reported is allowed there and one of the best
        s = round(stake * 100)
        assert s in stakes if stakes else s == 0
        if s:
            assert P * values[cents + 2 * s] + (1 - P) * values[cents - s] == \
                pytest.approx(values[cents], abs=1e-12)
    # the figures are those of betting the reported stakes
    chance, rounds, final = ceiling_reference.policy_figures(
        initial, goal, lambda cents: round(grid[cents][0] * 100) if cents in grid else 0)
    assert ceiling.goal_chance == pytest.approx(chance, abs=1e-12)
    assert ceiling.expected_rounds == pytest.approx(rounds, rel=1e-10)
    assert ceiling.expected_loss == pytest.approx(initial - final, abs=1e-10)


@pytest.mark.parametrize("settings, chance, rounds", [
    ((10, 10, 10, None, [10]), P, 1.0),    # all in from the start, then won or at the floor
    ((10, 5, 5, None, [5]), P, 1.0),
    ((10, 20, 10, None, [10]), P, 1.0),    # one hit of the whole balance reaches it exactly
    ((10, 0, 5, None, [1]), 1.0, 0.0),     # won before any round
    ((10, 5, 0.5, None, [1]), 0.0, 0.0),   # no chip fits above the floor
    ((10, 5, 5, 0.5, [1]), 0.0, 0.0),      # no chip within the table maximum
])
def test_ceiling_closed_forms(settings, chance, rounds):
    ceiling = best_plans.ceiling_odds(*settings)
    assert ceiling.goal_chance == pytest.approx(chance, abs=1e-15)
    assert ceiling.expected_rounds == pytest.approx(rounds, abs=1e-15)


def test_ceiling_on_the_stand_in_chips_bets_boldly():
    chips = [0.1, 0.5, 1, 2, 5, 10, 25, 100]
    ceiling = best_plans.ceiling_odds(100, 20, 60, 500, chips)
    assert (ceiling.step, ceiling.states) == (0.1, 800)
    assert (ceiling.balances[0], ceiling.balances[-1]) == (40.0, 119.9)
    assert ceiling.goal_chance == pytest.approx(0.7370303738, abs=1e-10)
    at = dict(zip(ceiling.balances, ceiling.stakes))
    assert at[100.0] == 10.0 and at[119.9] == 0.1    # each wins the goal with one hit
    assert 0 < ceiling.bold_share < 1
    # the grid holds one chance per balance, rising with it
    assert all(a <= b + 1e-15 for a, b in zip(ceiling.chances, ceiling.chances[1:]))
    assert ceiling.chances == tuple(sorted(ceiling.chances))
    assert best_plans.ceiling_odds(100, 20, 60, float("inf"), chips) == \
        best_plans.ceiling_odds(100, 20, 60, None, chips)


def random_progressions(count, seed):
    rng = random.Random(seed)
    return [[rng.randint(1, 12) for _ in range(rng.randint(1, 5))] for _ in range(count)]


@pytest.mark.parametrize("balance, goal, max_loss, table_limit", [
    (100, 20, 60, 500), (50, 40, 30, 8), (30, 10, 30, None)])
def test_no_plan_beats_the_ceiling(balance, goal, max_loss, table_limit):
    ceiling = best_plans.ceiling_odds(balance, goal, max_loss, table_limit, [1])
    for progression in random_progressions(40, seed=balance):
        plan = odds.live_plan(1, balance, goal, max_loss, progression, table_limit=table_limit)
        assert plan.goal_chance <= ceiling.goal_chance + 1e-12, progression
    if table_limit is None:
        # the fixed plan bets 13-36, still at the wheel's edge while its credit is exact
        for base_unit in (1, 2, 5):
            fixed = odds.fixed_plan(base_unit, balance, goal, max_loss)
            assert fixed.goal_chance <= ceiling.goal_chance + 1e-12, base_unit


@pytest.mark.parametrize("args, message", [
    ((100, -1, 60, None, [1]), r"argument 'goal' must be at least 0, not -1"),
    ((100, 20, -0.5, None, [1]), r"argument 'max_loss' must be at least 0"),
    ((100, 20, 60, None, [1, 0.001]), r"argument 'chips' holds 0.001; a chip must be a whole"),
    ((100, 20, 60, None, [0]), r"argument 'chips' holds 0;"),
    ((100, 20, 60, None, []), r"argument 'chips' is empty"),
    ((100, 20, 60, float("-inf"), [1]), r"argument 'table_limit' is -inf"),
    ((100_000, 20_000, 20_000, None, [0.01]), r"the ceiling has more than 1000000 states"),
    ((9000, 900, 9000, None, [0.01]), r"the ceiling has more than 400000000 choices of a stake"),
])
def test_ceiling_refusals(args, message):
    with pytest.raises(ValueError, match=message):
        quindle_odds.ceiling(*args)
