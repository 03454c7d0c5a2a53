"""The exact odds against the strategy's own runs: seeded Quindle_Percentage against the
exact fixed plan, and whole Quindle_Strategy runs on the stand-in's table against the
exact live plan, for a fixed, a wait and an FTW target and a table maximum that binds.
Each share of runs must lie within 4 standard errors of its exact chance."""

import collections
import math
import sys

import pytest

import Oddsmill
import Quindle
import Velmora
from quindle_sim.exact import plans as odds

pytestmark = [
    pytest.mark.skipif(
        sys.platform != "linux",
        reason="statistical checks of platform-independent arithmetic, whose "
        "exact values test_odds.py checks on every platform",
    ),
    pytest.mark.timeout(120),
]

RUNS = 300


def assert_within_four_standard_errors(counts, runs, exact):
    for word, chance in exact.items():
        share = counts.get(word, 0) / runs
        if chance == 0.0:
            assert share == 0.0, word
            continue
        error = math.sqrt(chance * (1 - chance) / runs)
        assert abs(share - chance) <= 4 * error, (word, share, chance)


@pytest.mark.parametrize(
    "args, seed",
    [
        ((1, 100, 20, 60), 3),
        ((0.1, 100.5, 10.25, 30.75), 4),  # float amounts; a first-step win credits 0
    ],
)
def test_seeded_estimate_against_the_exact_fixed_plan(args, seed):
    Oddsmill.seed(seed)
    assert Quindle.Oddsmill is Oddsmill
    percentage = Quindle.Quindle_Percentage(*args, None, True)
    exact = odds.fixed_plan(*args).goal_chance
    error = math.sqrt(exact * (1 - exact) / 10_000)
    assert abs(percentage / 100 - exact) <= 4 * error


@pytest.fixture
def stand_in(monkeypatch, tmp_path):
    Velmora.reset()
    monkeypatch.setattr(Quindle, "time", Velmora.ScaledClock(math.inf))
    yield tmp_path
    Velmora.reset()


@pytest.mark.parametrize(
    "target, wait, progression, base_unit, goal, max_loss, limit",
    [
        ("Second twelve", 0, [1, 2, 4, 8], 1, 20, 60, 500),
        ("Wait dozen/column", 3, [1, 2, 4, 8], 1, 20, 60, 500),
        ("FTW Column", 0, [1, 2, 4], 0.5, 10, 30, 500),
        ("First column", 0, [1, 2, 4, 8], 1, 10, 60, 5),  # stake 8 is above the table's 5
    ],
)
def test_live_runs_against_the_exact_live_plan(
    stand_in, target, wait, progression, base_unit, goal, max_loss, limit
):
    Velmora.configure(data_dir=stand_in / "data", balance=100, seed=17, table_limit=limit)
    counts = collections.Counter()
    for run in range(RUNS):
        # a table of its own per run: its own seeded wheel and a fresh table balance
        Quindle.Quindle_Strategy(
            "Casino",
            f"Table {run}",
            "EUR",
            base_unit,
            100,
            goal,
            max_loss,
            [target, wait, progression],
            "x@example.org",
            "sim",
            False,
        )
        counts[Velmora.saved_records()[-1]["result"]] += 1
        Velmora.calls.clear()
    exact = odds.live_plan(
        base_unit, 100, goal, max_loss, progression, table_limit=limit, target=target, wait=wait
    )
    assert_within_four_standard_errors(counts, RUNS, exact.chances)
    if limit == 5:
        assert counts["Table Limit"] > 0 and exact.chances["Table Limit"] > 0
