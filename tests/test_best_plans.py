"""The ceiling of every way of betting and the search for the best progression, against
plain-Python references (value iteration over every stake, exhaustive enumeration) and the
live plan's own exact values."""
import random

import pytest

import quindle_odds
from support import ceiling_reference, search_reference
from sim.best import search as best_plans
from sim.exact import plans as odds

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
    (5, 0.505, 2.5, 1.5, [0.5, 1, 8]),     # a goal of 0.505 is 0.51, as the live run rounds it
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


# ---- the search --------------------------------------------------------------------------

def assert_exact(found, settings):
    base_unit, balance, goal, max_loss, table_limit = settings
    for odds_of in found.best:
        plan = odds.live_plan(base_unit, balance, goal, max_loss, list(odds_of.progression),
                              table_limit=table_limit)
        assert odds_of.goal_chance == pytest.approx(plan.goal_chance, abs=1e-12)
        assert odds_of.expected_rounds == pytest.approx(plan.expected_rounds, rel=1e-12)
        assert odds_of.expected_loss == pytest.approx(plan.expected_loss, abs=1e-10)
        assert odds_of.states == plan.states


@pytest.mark.parametrize("settings, max_steps, max_stake", [
    ((1, 20, 6, 8, None), 2, 4),
    ((0.5, 10, 3, 4, 1.5), 3, 3),          # the table maximum stops stakes above 3 units
    ((1, 100, 20, 60, 500), 2, 6),
    # 3,5 then X: 8 lost, so X is never played; 3,5,1 to 3,5,5 fold into 3,5
    ((1, 20, 6, 8, None), 3, 5),
])
def test_search_of_a_small_space_is_exhaustive_enumeration(settings, max_steps, max_stake):
    expected = search_reference.best_progressions(*settings, max_steps, max_stake)
    found = best_plans.search_progressions(*settings, max_steps=max_steps,
                                           max_stake=max_stake, top=8)
    assert found.covered_whole and not found.interrupted
    assert found.space_size == found.candidates_priced == len(expected)
    shown = [(c, p) for c, p, alike in expected if alike is None][:8]
    assert [o.progression for o in found.best] == [p for _, p in shown]
    assert [o.goal_chance for o in found.best] == pytest.approx([c for c, _ in shown],
                                                               abs=1e-10)
    # each progression ranked above the last shown that plays as a shorter one is folded
    above = expected[:[p for _, p, _ in expected].index(shown[-1][1])]
    assert found.folded >= sum(alike is not None for _, _, alike in above)
    assert f"{len(expected):,} in all" in found.method
    assert_exact(found, settings)


def test_ties_go_to_the_shorter_then_the_smaller_stakes():
    found = best_plans.search_progressions(1, 100, 20, 60, 500, max_steps=3, max_stake=20,
                                           top=3)
    # a flat 10 units, written one, two and three times: the same plan
    assert [o.progression for o in found.best] == [(10,), (10, 10), (10, 10, 10)]
    assert found.best[0].goal_chance == pytest.approx(0.7076121343, abs=1e-10)
    assert found.space_size == 8420 and found.covered_whole


def test_a_searched_space_holds_every_flat_and_two_step_progression():
    settings = (1, 30, 10, 20, None)
    found = best_plans.search_progressions(*settings, max_steps=4, max_stake=7, top=5,
                                           seed=3, whole_space_limit=0)
    assert not found.covered_whole and found.space_size == 7 + 49 + 343 + 2401
    assert "search" in found.method
    short = [odds.live_plan(1, 30, 10, 20, [a] + rest).goal_chance
             for a in range(1, 8) for rest in ([], *([b] for b in range(1, 8)))]
    assert found.best[0].goal_chance >= max(short) - 1e-15
    assert_exact(found, settings)
    # what the search found is what a whole pricing ranks first among what it priced
    assert found.best == tuple(sorted(found.best, key=best_plans.rank))


def test_the_search_is_the_same_for_the_same_seed():
    run = lambda seed: best_plans.search_progressions(  # noqa: E731
        1, 30, 10, 20, None, max_steps=4, max_stake=7, seed=seed, whole_space_limit=0)
    assert run(5) == run(5)


def test_ctrl_c_keeps_what_the_search_found():
    calls = []

    def progress(priced, best):
        calls.append((priced, best))
        if len(calls) == 2:
            raise KeyboardInterrupt

    found = best_plans.search_progressions(1, 100, 20, 60, 500, max_steps=3, max_stake=20,
                                           on_progress=progress)
    assert found.interrupted and not found.covered_whole
    assert found.candidates_priced == calls[-1][0] < found.space_size
    assert found.best[0] == calls[-1][1]
    assert "stopped by Ctrl+C" in found.method


def test_a_spent_time_budget_ends_the_search():
    found = best_plans.search_progressions(1, 100, 20, 60, 500, time_budget=0)
    assert (found.best, found.candidates_priced, found.covered_whole) == ((), 0, False)
    assert not found.interrupted and "time budget" in found.method


@pytest.mark.parametrize("args, units", [
    ((1, 100, 20, 60, 500), 60),           # the loss limit
    ((1, 100, 20, 60, 25), 25),            # the table maximum
    ((0.1, 100, 20, 0.3, None), 3),        # 0.3 / 0.1 is just below 3
    ((5, 100, 20, 3, None), 1),            # no whole unit fits: the smallest plan still
])
def test_default_max_stake(args, units):
    assert best_plans.default_max_stake(*args) == units


@pytest.mark.parametrize("kwargs", [dict(max_steps=0), dict(max_stake=0), dict(top=0)])
def test_search_refusals(kwargs):
    with pytest.raises(ValueError, match="must each be at least 1"):
        best_plans.search_progressions(1, 100, 20, 60, 500, **kwargs)
