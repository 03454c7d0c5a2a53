"""The ceiling of every way of betting and the search for the best progression, against
plain-Python references (value iteration over every stake, exhaustive enumeration) and the
live plan's own exact values."""

import _thread
import dataclasses
import random
import threading
import time

import pytest

import quindle_odds
from quindle_sim.best import search as best_plans
from quindle_sim.exact import plans as odds
from support import ceiling_reference, search_reference

P = 12 / 37


def by_cents(ceiling):
    return {
        round(b * 100): (stake, chance)
        for b, stake, chance in zip(ceiling.balances, ceiling.stakes, ceiling.chances)
    }


# ---- the ceiling -------------------------------------------------------------------------


@pytest.mark.parametrize(
    "settings",
    [
        (10, 5, 5, None, [1]),  # table maximum never binds, goal in one hit
        (20, 10, 12, 2, [1]),  # table maximum binds
        (10, 15, 4, None, [2, 5]),  # stakes 1 and 3 cannot be made; no one-hit win
        (10, 6, 7, 3, [2, 3]),
        (5, 3.5, 2.5, 1.5, [0.5, 1]),  # a step of 0.5
        (1, 0.6, 0.45, None, [0.1, 0.25]),  # a step of 0.05; the floor is off the grid
        (5, 0.505, 2.5, 1.5, [0.5, 1, 8]),  # a goal of 0.505 is 0.51, as the live run rounds it
    ],
)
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
            assert P * values[cents + 2 * s] + (1 - P) * values[cents - s] == pytest.approx(
                values[cents], abs=1e-12
            )
    # the figures are those of betting the reported stakes
    chance, rounds, final = ceiling_reference.policy_figures(
        initial, goal, lambda cents: round(grid[cents][0] * 100) if cents in grid else 0
    )
    assert ceiling.goal_chance == pytest.approx(chance, abs=1e-12)
    assert ceiling.expected_rounds == pytest.approx(rounds, rel=1e-10)
    assert ceiling.expected_loss == pytest.approx(initial - final, abs=1e-10)


@pytest.mark.parametrize(
    "settings, chance, rounds",
    [
        ((10, 10, 10, None, [10]), P, 1.0),  # all in from the start, then won or at the floor
        ((10, 5, 5, None, [5]), P, 1.0),
        ((10, 20, 10, None, [10]), P, 1.0),  # one hit of the whole balance reaches it exactly
        ((10, 0, 5, None, [1]), 1.0, 0.0),  # won before any round
        ((10, 5, 0.5, None, [1]), 0.0, 0.0),  # no chip fits above the floor
        ((10, 5, 5, 0.5, [1]), 0.0, 0.0),  # no chip within the table maximum
    ],
)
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
    assert at[100.0] == 10.0 and at[119.9] == 0.1  # each wins the goal with one hit
    assert 0 < ceiling.bold_share < 1
    # the grid holds one chance per balance, rising with it
    assert all(a <= b + 1e-15 for a, b in zip(ceiling.chances, ceiling.chances[1:]))
    assert ceiling.chances == tuple(sorted(ceiling.chances))
    assert best_plans.ceiling_odds(100, 20, 60, float("inf"), chips) == best_plans.ceiling_odds(
        100, 20, 60, None, chips
    )


def random_progressions(count, seed):
    rng = random.Random(seed)
    return [[rng.randint(1, 12) for _ in range(rng.randint(1, 5))] for _ in range(count)]


@pytest.mark.parametrize(
    "balance, goal, max_loss, table_limit",
    [(100, 20, 60, 500), (50, 40, 30, 8), (30, 10, 30, None)],
)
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


@pytest.mark.parametrize(
    "args, message",
    [
        ((100, -1, 60, None, [1]), r"argument 'goal' must be at least 0, not -1"),
        ((100, 20, -0.5, None, [1]), r"argument 'max_loss' must be at least 0"),
        ((100, 20, 60, None, [1, 0.001]), r"argument 'chips' holds 0.001; a chip must be a whole"),
        ((100, 20, 60, None, [0]), r"argument 'chips' holds 0;"),
        ((100, 20, 60, None, []), r"argument 'chips' is empty"),
        ((100, 20, 60, float("-inf"), [1]), r"argument 'table_limit' is -inf"),
        ((100_000, 20_000, 20_000, None, [0.01]), r"the ceiling has more than 1000000 states"),
        (
            (9000, 900, 9000, None, [0.01]),
            r"the ceiling has more than 400000000 choices of a stake",
        ),
    ],
)
def test_ceiling_refusals(args, message):
    with pytest.raises(ValueError, match=message):
        quindle_odds.ceiling(*args)


# ---- the search --------------------------------------------------------------------------


def assert_exact(found, settings):
    base_unit, balance, goal, max_loss, table_limit = settings
    for odds_of in found.best:
        plan = odds.live_plan(
            base_unit, balance, goal, max_loss, list(odds_of.progression), table_limit=table_limit
        )
        assert odds_of.goal_chance == pytest.approx(plan.goal_chance, abs=1e-12)
        assert odds_of.expected_rounds == pytest.approx(plan.expected_rounds, rel=1e-12)
        assert odds_of.expected_loss == pytest.approx(plan.expected_loss, abs=1e-10)
        assert odds_of.states == plan.states


SMALL_SPACES = [
    ((1, 20, 6, 8, None), 3, 5, 6),  # 3,5 then X: lost, so X is never placed
    ((0.5, 10, 3, 4, 1.5), 3, 4, 5),  # the table maximum stops stakes above 3 units
    ((1, 30, 10, 15, 5), 3, 6, 8),  # the table limit binds below the loss limit
    ((1, 20, 30, 10, None), 3, 5, 4),  # a goal no single hit reaches
    ((1, 15, 10, 10, None), 4, 5, 10),  # rows of variants that differ in rare steps
    ((1, 20, 4, 10, None), 3, 5, 5),  # the goal in one hit of two units
    ((0.5, 10.3, 5.53, 6.0, 2.0), 2, 4, 4),  # 10.3 - 6.0 + 0.5 is above 4.8, as in Python
    ((1, 20, 0, 10, None), 3, 4, 4),  # won before any bet: every progression alike
    ((1, 20, 5, 0, None), 2, 4, 3),  # no stake fits above the floor
]


@pytest.mark.parametrize("settings, max_steps, max_stake, top", SMALL_SPACES)
def test_search_of_a_small_space_is_exhaustive_enumeration(settings, max_steps, max_stake, top):
    expected, _ = search_reference.best_rows(*settings, max_steps, max_stake, top)
    found = best_plans.search_progressions(
        *settings, max_steps=max_steps, max_stake=max_stake, top=top
    )
    assert found.proven and found.stopped is None and not found.interrupted
    assert [(o.progression, o.beginning, o.rare_tail) for o in found.best] == [
        (p, beginning, rare) for _, p, beginning, rare in expected
    ]
    assert [o.goal_chance for o in found.best] == pytest.approx(
        [c for c, *_ in expected], abs=1e-11
    )
    assert found.upper_bound == found.best[0].goal_chance
    assert_exact(found, settings)


def test_steps_of_many_sizes_give_the_same_rows():
    """Over 120 sizes of a step the search starts its list with a coarser search's best (here
    over even sizes); the rows are still those of the whole space, ties included."""
    settings = (1, 150, 40, 130, None)
    expected, _ = search_reference.best_rows(*settings, 2, 130, 8)
    found = best_plans.search_progressions(*settings, max_steps=2, max_stake=130, top=8)
    assert found.proven
    assert [o.progression for o in found.best] == [p for _, p, _, _ in expected]
    assert [o.goal_chance for o in found.best] == pytest.approx(
        [c for c, *_ in expected], abs=1e-11
    )


# Spaces whose rows of rare variants are single: with a top that large nothing is pruned
# (inside a row of several, variants that cannot beat its best are left unpriced).
@pytest.mark.parametrize("settings, max_steps, max_stake, top", SMALL_SPACES[:4] + SMALL_SPACES[5:])
def test_every_fold_is_counted_where_nothing_is_pruned(settings, max_steps, max_stake, top):
    rows, folded = search_reference.best_rows(*settings, max_steps, max_stake, 10**5)
    found = best_plans.search_progressions(
        *settings, max_steps=max_steps, max_stake=max_stake, top=1000
    )
    assert len(found.best) == len(rows) and found.folded == folded


def test_the_readme_space_is_proven():
    """The best of 170,808,406,779,660 progressions of up to 8 steps of 1 to 60 units, found
    the same on every run, with near-copies one row and 10,10 folded into 10."""
    found = best_plans.search_progressions(1, 100, 20, 60, 500)
    assert found.proven and found.space_size == 170_808_406_779_660
    assert found.best[0].progression == (10, 5, 18, 27)
    assert found.best[0].goal_chance == pytest.approx(0.7330813735, abs=1e-10)
    beginnings = [o.beginning for o in found.best]
    assert len(set(beginnings)) == len(beginnings) == 10
    # a row's variants differ only after its beginning, in steps played less than once in
    # 100 runs of it
    for row in found.best:
        assert row.progression[: len(row.beginning)] == row.beginning
        assert all(p >= best_plans.RARE_PLAYS for p in row.plays_per_step[: len(row.beginning)])
        assert row.lowest_chance <= row.goal_chance
    assert found.best[0].most_staked == 60 and found.folded > 0


def test_the_bound_of_a_prefix_holds_for_every_progression_that_begins_with_it():
    """Both bounds on random samples, over settings with and without a binding table limit,
    chips of their own and a goal one hit reaches."""
    rng = random.Random(11)
    for base_unit, balance, goal, max_loss, table_limit, most in [
        (1, 100, 20, 60, None, 60),
        (1, 100, 30, 50, 15, 15),
        (0.5, 40, 4, 20, None, 40),
        (2, 90, 30, 60, 20, 10),
        (1, 50, 10, 30, None, 12),
    ]:
        settings = (base_unit, balance, goal, max_loss, table_limit)
        for _ in range(25):
            prefix = [rng.randint(1, most) for _ in range(rng.randint(1, 4))]
            weak, bound = quindle_odds._prefix_bounds(*settings, most, prefix)
            assert bound <= weak + 1e-12
            if len(prefix) > 1:
                assert bound <= quindle_odds._prefix_bounds(*settings, most, prefix[:-1])[1] + 1e-12
            longer = [
                prefix + [rng.randint(1, most) for _ in range(rng.randint(0, 4))] for _ in range(8)
            ]
            for chance, *_ in quindle_odds.live_plans(*settings[:4], longer, table_limit):
                assert chance <= bound + 1e-12


def test_the_bound_at_the_readme_settings():
    """The prefixes that can beat 10,5,18,27 number 6 of 60 at length 1, 6 of 360 at length
    2 and 4 of 360 at length 3, and the bound of 10,5 is the chance of 10,5,18,27."""
    settings, best = (1, 100, 20, 60, None), 0.7330813735384817

    def beating(prefixes):
        return [
            p for p in prefixes if quindle_odds._prefix_bounds(*settings, 60, p)[1] >= best - 1e-12
        ]

    first = beating([[s] for s in range(1, 61)])
    second = beating([p + [s] for p in first for s in range(1, 61)])
    third = beating([p + [s] for p in second for s in range(1, 61)])
    assert (len(first), len(second), len(third)) == (6, 6, 4)
    assert quindle_odds._prefix_bounds(*settings, 60, [10, 5])[1] == pytest.approx(best, abs=1e-15)


def test_ties_go_to_the_shorter_then_the_smaller_stakes():
    found = best_plans.search_progressions(1, 100, 20, 60, 500, max_steps=3, max_stake=20, top=3)
    # a flat 10 units, written one, two and three times, is one plan: 10
    assert found.best[0].progression == (10,) and found.proven
    assert not {(10, 10), (10, 10, 10)} & {o.progression for o in found.best}
    assert found.best[0].goal_chance == pytest.approx(0.7076121343, abs=1e-10)


def test_a_stop_keeps_what_the_search_found_and_what_is_proven():
    calls = []

    def progress(status, seconds):
        calls.append(status)
        if status["best"] is not None:
            raise KeyboardInterrupt

    found = best_plans.search_progressions(1, 1000, 200, 600, None, on_progress=progress)
    assert found.interrupted and not found.proven and found.stopped == "stopped by Ctrl+C"
    assert found.upper_bound >= found.best[0].goal_chance
    assert found.upper_bound >= 0.7330  # the best of this space is about that
    assert found.priced == calls[-1]["priced"]


@pytest.mark.parametrize(
    "settings, max_steps, max_stake",
    [
        ((0.5, 5, 1, 2, 30.5), 3, 3),  # stopped in its first dive, it once bounded below the best
        ((1, 30, 10, 15, 5), 3, 6),
    ],
)
def test_a_search_stopped_at_any_point_bounds_the_best(settings, max_steps, max_stake):
    (best, *_), _ = search_reference.best_rows(*settings, max_steps, max_stake, 1)
    for prefixes in range(1, 12):
        found = best_plans.search_progressions(
            *settings, max_steps=max_steps, max_stake=max_stake, prefixes=prefixes
        )
        assert found.upper_bound >= best[0] - 1e-12, prefixes


def test_a_budget_of_work_gives_the_same_answer_on_every_run():
    run = lambda: best_plans.search_progressions(  # noqa: E731
        1, 100, 50, 100, None, top=3, prefixes=300, time_limit=None
    )
    first = run()
    assert first.stopped == "stopped at its budget of work" and not first.proven
    assert first == dataclasses.replace(run(), seconds=first.seconds)


def test_ctrl_c_in_a_slice_keeps_the_search_and_it_goes_on():
    """The engine's own object: a stop raised within run() leaves it as it was before the
    prefix it was working on, and the next run() ends as a run without a stop does."""
    whole = quindle_odds.progression_search(1, 100, 50, 100, None, 4, 100, 3)
    assert whole.run(None, None)
    search = quindle_odds.progression_search(1, 100, 50, 100, None, 4, 100, 3)
    timer = threading.Timer(0.05, _thread.interrupt_main)
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        search.run(None, None)
        time.sleep(5)  # the interrupt lands here when the search does not see it
    timer.join()
    stopped = search.status()
    assert not stopped["proven"] and stopped["upper_bound"] >= whole.status()["best"]
    assert search.run(None, None) and search.rows() == whole.rows()


def test_one_search_runs_in_one_thread_at_a_time():
    search = quindle_odds.progression_search(1, 1000, 200, 600, None, 8, 600, 10)
    refused = []

    def meanwhile():
        time.sleep(0.05)
        for method, args in ((search.run, (0.1, None)), (search.status, ()), (search.rows, ())):
            try:
                method(*args)
            except RuntimeError as error:
                refused.append(str(error))

    other = threading.Thread(target=meanwhile)
    other.start()
    search.run(0.5, None)
    other.join()
    assert (
        refused
        == ["this search is already running in another thread"]
        + ["this search is running in another thread"] * 2
    )
    with pytest.raises(TypeError, match=r"status\(\) takes no arguments"):
        search.status(1)


@pytest.mark.parametrize(
    "args, units",
    [
        ((1, 100, 20, 60, 500), 60),  # the loss limit
        ((1, 100, 20, 60, 25), 25),  # the table maximum
        ((0.1, 100, 20, 0.3, None), 3),  # 0.3 / 0.1 is just below 3
        ((5, 100, 20, 3, None), 1),  # no whole unit fits: the smallest plan still
    ],
)
def test_default_max_stake(args, units):
    assert best_plans.default_max_stake(*args) == units


@pytest.mark.parametrize(
    "kwargs, message",
    [
        (dict(max_steps=0), "'max_steps' must be at least 1"),
        (dict(max_stake=0), "'max_stake' must be at least 1"),
        (dict(top=0), "'top' must be at least 1"),
        (dict(top=True), "'top' must be an int"),
    ],
)
def test_search_refusals(kwargs, message):
    with pytest.raises((ValueError, TypeError), match=message):
        best_plans.search_progressions(1, 100, 20, 60, 500, **kwargs)


@pytest.mark.parametrize(
    "base_unit, message",
    [(0.005, "'base_unit' must be a whole number of cents"), (0, "'base_unit' must be greater")],
)
def test_search_refuses_a_base_unit_off_the_cents(base_unit, message):
    with pytest.raises(ValueError, match=message):
        quindle_odds.progression_search(base_unit, 100, 20, 60, None, 3, 5, 1)
