"""The tool's RoundTracker follows whole live runs in this process: what it says the
strategy booked must be what the strategy saved, also when the table answers
False now and then, and at the moment a run is cut short."""

import io
import math
import re
import sys

import pytest

import Quindle
import Velmora
from support.paths import ROOT

sys.path.insert(0, ROOT)
from quindle_sim.console.progress import Progress  # noqa: E402
from quindle_sim.play.rounds import RoundTracker  # noqa: E402
from quindle_sim.settings.plan import Plan
from quindle_sim.settings.setting import Settings  # noqa: E402

KINDS = {
    "fixed dozen": ("Casino", Plan("Second twelve", 0, [1, 2, 4]), 1, {}),
    "wait, table answers False": (
        "Casino",
        Plan("Wait dozen/column", 3, [1, 2, 4, 8]),
        1,
        {"can_bet_false": [2, 9, 10], "closed_false": [4, 30]},
    ),
    "FTW Column, cents": ("Casino", Plan("FTW Column", 0, [2, 3, 5]), 0.1, {}),
    "Stake_us": ("Stake_us", Plan("Wait dozen/column", 2, [1, 2, 4]), 0.5, {}),
}


@pytest.fixture
def run_with_tracker(monkeypatch, tmp_path):
    def run(
        casino,
        plan,
        base_unit,
        table_settings,
        seed,
        clock=None,
        after_tracker=None,
        goal=20,
        max_loss=60,
        chart=True,
    ):
        clock = clock or Velmora.ScaledClock(math.inf)
        Velmora.reset()
        Velmora.configure(seed=seed, data_dir=tmp_path, balance=100, clock=clock)
        Velmora.configure_table(casino, "Table 1", **table_settings)
        monkeypatch.setattr(Quindle, "time", clock)
        settings = Settings(
            casino=casino,
            table="Table 1",
            base_unit=base_unit,
            balance=100,
            goal=goal,
            max_loss=max_loss,
            plan=plan,
        )
        out = io.StringIO()
        tracker = RoundTracker(Velmora, settings, Progress(out), clock)
        Velmora.listeners.append(tracker)
        if after_tracker is not None:
            Velmora.listeners.append(after_tracker)
        Quindle.Quindle_Strategy(
            casino,
            "Table 1",
            "EUR",
            base_unit,
            100,
            goal,
            max_loss,
            [plan.target, plan.wait, plan.progression],
            "p@example.org",
            "sim",
            chart,
        )
        return tracker, out.getvalue()

    yield run
    Velmora.reset()


@pytest.mark.parametrize("seed", [1, 2])
@pytest.mark.parametrize("kind", list(KINDS))
def test_the_tracker_books_what_the_strategy_saved(run_with_tracker, kind, seed):
    tracker, shown = run_with_tracker(*KINDS[kind], seed)
    (record,) = Velmora.saved_records(tracker.record_id)
    spins, balances = (Velmora.saved_balances(i)[0] for i in tracker.series_ids)
    assert tracker.balance == record["balance"]
    assert (tracker.spins + [tracker.rounds], tracker.balances + [tracker.balance]) == (
        spins,
        balances,
    )
    assert tracker.rounds == spins[-1] == len(re.findall(r"^round ", shown, re.M))
    assert tracker.mail == Velmora.outbox_files()[0] and tracker.chart.png_path.exists()


class CutShort(Velmora.ScaledClock):
    """Ctrl+C in the strategy's n-th sleep of the given length."""

    def __init__(self, length, n):
        super().__init__(math.inf)
        self.length, self.left = length, n

    def sleep(self, seconds):
        if seconds == self.length:
            self.left -= 1
            if self.left == 0:
                raise KeyboardInterrupt
        super().sleep(seconds)


@pytest.mark.parametrize(
    "length, n, booked",
    [
        (0.01, 4, False),  # in the pause after the last chip of a one-chip stake: not yet booked
        (1.0, 3, True),  # in the pause after the booking
    ],
)
def test_a_run_cut_short_is_known_booked_or_not(run_with_tracker, length, n, booked):
    plan = Plan("First twelve", 0, [3])  # 3 chips of 1: sleeps 0.01 (stake), 0.01 x 3, 1.0
    clock = CutShort(length, n)
    with pytest.raises(KeyboardInterrupt):
        run_with_tracker("Casino", plan, 1, {"chips": [1]}, 4, clock)
    (tracker,) = [listener for listener in Velmora.listeners if isinstance(listener, RoundTracker)]
    table = Velmora.table("Casino", "Table 1")
    assert tracker.stake_on_table() == 3 and table.balance == tracker.balance
    before = tracker.before_booking
    assert tracker.booked_balance() == (tracker.balance if booked else before)
    assert (tracker.booked_balance() == table.balance) is booked


def test_a_run_cut_short_while_the_last_chip_is_reported_has_not_booked(run_with_tracker):
    clicks = []

    def ctrl_c_on_the_third_click(name, args, kwargs, result):
        if name == "click_on_twelve":
            clicks.append(args)
            if len(clicks) == 3:
                raise KeyboardInterrupt  # after the tracker heard it, before the strategy books

    with pytest.raises(KeyboardInterrupt):
        run_with_tracker(
            "Casino",
            Plan("First twelve", 0, [3]),
            1,
            {"chips": [1]},
            4,
            after_tracker=ctrl_c_on_the_third_click,
        )
    (tracker,) = [listener for listener in Velmora.listeners if isinstance(listener, RoundTracker)]
    assert tracker.state == "booked" and tracker.booked_balance() == 100


# (plan, base unit, table settings, goal, loss limit): together they end with every word.
ENDS = [
    (Plan("Wait dozen/column", 2, [1, 2, 4, 8]), 1, {}, 20, 60),  # Won, Lost
    (Plan("FTW Dozen", 0, [1, 3, 9]), 1, {"table_limit": 5}, 20, 60),  # Table Limit: 9 > 5
    (Plan("First twelve", 0, [1, 1, 3]), 1, {}, 20, 2),  # Tied: 100 < 98 + 3
    (Plan("FTW Column", 0, [2, 3, 5]), 0.1, {"table_limit": 1.3}, 2.05, 3.3),  # in cents
]


def test_the_outcome_the_table_reached_is_the_word_the_strategy_saves(run_with_tracker):
    seen = set()
    for plan, base_unit, table, goal, max_loss in ENDS:
        for seed in range(12):
            tracker, _ = run_with_tracker(
                "Casino", plan, base_unit, table, seed, goal=goal, max_loss=max_loss, chart=False
            )
            (record,) = Velmora.saved_records(tracker.record_id)
            assert tracker.reached() == record["result"], (plan, seed, tracker.balance)
            seen.add(record["result"])
    assert seen == {"Won", "Lost", "Table Limit", "Tied"}
