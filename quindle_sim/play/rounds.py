"""Following one live run through the host operations it makes.

`RoundTracker` listens to the stand-in (Velmora.listeners) and

* shows each round (spin, target, stake, hit or miss, balance) and, while the
  strategy watches the table, the miss streak it waits for;
* keeps what the strategy has booked, by the same arithmetic (the stake leaves
  the balance once the last chip is placed; a hit gives back 3 x step x base
  unit), and the series it charts, so that a run cut short by Ctrl+C can be
  recorded with the balance it had;
* collects what the host stored for this run: the row ids save_balance and
  save_data return, the mail send_email wrote, the chart object;
* tells the run (`hooks`) of each settled round (for the round log), of the
  moment the strategy settles its outcome (its format_time, only called then)
  and of the record it saved;
* knows the outcome the table has reached once the last round settled
  (quindle_sim.play.outcome), for a run cut short before the strategy saved it.
"""

from __future__ import annotations

from quindle_sim.console import stop_signals
from quindle_sim.play.outcome import end_word
from quindle_sim.settings.targets import FIXED_TARGETS, WAIT_TARGET

SPOTS = [f"dozen {k}" for k in (1, 2, 3)] + [f"column {k}" for k in (1, 2, 3)]
SPOT_OF_TARGET = dict(zip(FIXED_TARGETS, SPOTS))


def wins(spot: str, number: int) -> bool:
    kind, _, which = spot.partition(" ")
    if number == 0:
        return False
    if kind == "dozen":
        return (number - 1) // 12 + 1 == int(which)
    return (number - 1) % 3 + 1 == int(which)


def miss_streak(spot: str, history: list[int]) -> int:
    """How many of the latest results in a row missed the spot (0 misses every spot)."""
    streak = 0
    for number in reversed(history):
        if wins(spot, number):
            break
        streak += 1
    return streak


class RoundTracker:
    def __init__(self, velmora, settings, progress, clock, hooks=None):
        self.velmora, self.settings, self.progress, self.clock = velmora, settings, progress, clock
        self.hooks = hooks
        self.spins_seen = 0  # the table's spins up to the last settled round
        self.plan = settings.plan  # set later when the saved form gives it
        self.balance = round(settings.balance, 2)
        self.step = 0
        self.rounds = 0
        self.spins: list = []
        self.balances: list = []
        self.stake = None
        self.clicks_left = 0
        self.spot = None
        self.before_booking = None
        self.sleeps_at_last_chip = None
        self.state = (
            "idle"  # idle -> asked (round's can_I_bet due) -> placing -> booked -> closed -> open
        )
        self.table_limit = None  # the host's dozen maximum, as the strategy reads it
        self.series_ids: list[int] = []
        self.record_id = None
        self.mail = None
        self.chart = None

    # -- listening -------------------------------------------------------------------

    def __call__(self, name, args, kwargs, result):
        handler = getattr(self, "on_" + name.replace(".", "_"), None)
        if handler is not None:
            handler(args, result)
        stop_signals.check()  # each host operation is a safe point for a stop that was lost

    def on_max_bets(self, args, result):
        self.table_limit = result[5]

    def on_find_best_combination(self, args, result):
        self.stake = args[3]
        self.clicks_left = sum(result.values())
        self.state = "asked"

    def on_can_I_bet(self, args, result):
        if self.state == "asked":
            self.state = "placing" if result else "idle"
            if result:  # the strategy charts the balance before the stake
                self.spins.append(self.rounds)
                self.balances.append(self.balance)
        elif self.state == "closed":
            self.state = "open" if result else "idle"

    def _placed(self, kind, args):
        self.spot = f"{kind} {args[2]}"
        self.clicks_left -= 1
        if self.clicks_left == 0 and self.state == "placing":
            self.before_booking = self.balance
            self.balance = round(self.balance - round(self.stake, 2), 2)
            self.sleeps_at_last_chip = self.clock.sleeps_done
            self.state = "booked"  # last: a listener cut short leaves the round unbooked

    def on_click_on_twelve(self, args, result):
        self._placed("dozen", args)

    def on_click_on_column(self, args, result):
        self._placed("column", args)

    def on_bet_time_closed(self, args, result):
        if self.state == "booked":
            self.state = "closed" if result else "idle"
        else:
            self.show_watch()

    def on_result_check(self, args, result):
        if self.state == "open" and args[2] == 1:
            self.settle(result)

    def on_Plotvane(self, args, result):
        self.chart = result

    def on_save_balance(self, args, result):
        self.series_ids.append(result)

    def on_format_time(self, args, result):
        if self.hooks is not None:
            self.hooks.ending()

    def on_save_data(self, args, result):
        self.record_id = result
        if self.hooks is not None:
            self.hooks.outcome_saved(list(args[0]), result)

    def on_send_email(self, args, result):
        self.mail = result

    # -- the round ---------------------------------------------------------------------

    def settle(self, number: int) -> None:
        # Counted, logged and shown whole: a stop comes before the round or after it.
        stop_signals.hold()
        try:
            self._settle(number)
        finally:
            stop_signals.release()

    def _settle(self, number: int) -> None:
        units = self.plan.progression[self.step]
        hit = wins(self.spot, number)
        if hit:
            self.balance = round(self.balance + 3 * units * round(self.settings.base_unit, 2), 2)
            self.step = 0
        else:
            self.step = (self.step + 1) % len(self.plan.progression)
        self.rounds += 1
        self.state = "idle"
        table = self.velmora.table(self.settings.casino, self.settings.table)
        spins = table.spin_count
        watched, self.spins_seen = spins - self.spins_seen - 1, spins
        if self.hooks is not None:
            self.hooks.round_settled(
                {
                    "round": self.rounds,
                    "watched": watched,
                    "target": self.spot,
                    "stake": self.stake,
                    "number": number,
                    "hit": int(hit),
                    "balance": self.balance,
                    "table_balance": table.balance,
                }
            )
        self.progress.line(
            f"round {self.rounds:>4}  spin {number:>2}  {self.spot:<9} "
            f"stake {self.stake:>8}  {'hit ' if hit else 'miss'}  "
            f"balance {table.balance}"
        )

    def show_watch(self) -> None:
        """While the strategy watches: the longest miss streak against the wait."""
        plan = self.plan
        if plan is None or plan.effective_wait == 0 or self.state not in ("placing", "idle"):
            return
        spots = SPOTS if plan.target == WAIT_TARGET else [SPOT_OF_TARGET[plan.target]]
        history = self.velmora.table(self.settings.casino, self.settings.table).history
        # The strategy's window holds `wait` results, so no streak it sees is longer.
        streak, spot = max(
            (min(miss_streak(s, history), plan.wait), -i, s) for i, s in enumerate(spots)
        )[0::2]
        self.progress.status(f"watching: {spot} missed {streak}/{plan.wait} in a row")

    # -- where the run stood -----------------------------------------------------------------

    def booked_balance(self):
        """The balance the strategy had booked when the run was cut short.

        The strategy books the stake right after the pause that follows its last
        chip: a run cut short before that pause returned had not booked it."""
        if self.state == "booked" and self.clock.sleeps_done == self.sleeps_at_last_chip:
            return self.before_booking
        return self.balance

    def reached(self) -> str | None:
        """The outcome the table has reached: the word the strategy ends with when it
        stands where the last settled round left it, with no stake placed since; None
        while the run would play on, or before a round settled."""
        if self.rounds == 0 or self.state != "idle" or self.plan is None:
            return None
        s = self.settings
        return end_word(
            self.balance,
            self.plan.progression[self.step],
            s.base_unit,
            s.balance,
            s.goal,
            s.max_loss,
            self.table_limit,
        )

    def stake_on_table(self):
        table = self.velmora.table(self.settings.casino, self.settings.table)
        cents = sum(placement.cents for placement in table.bets)
        return cents // 100 if cents % 100 == 0 else cents / 100
