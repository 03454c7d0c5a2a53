"""Money in cents, chip composition and the simulated roulette table.

Everything here is plain state and arithmetic: no screen, no files, and no
clock of its own (a table is handed the pace of its rounds, see _clock.Pace).
Amounts on the table are integer cents so that every balance is exact; values
handed back to callers are ints when they are whole, else the float nearest to
the decimal amount.
"""

from __future__ import annotations

import collections
import functools
import math
import numbers
import random
import threading
from decimal import Decimal
from fractions import Fraction
from typing import NamedTuple

from _clock import NoPace

RED_NUMBERS = frozenset({1, 3, 5, 7, 9, 12, 14, 16, 18, 19, 21, 23, 25, 27, 30, 32, 34, 36})
BLACK_NUMBERS = frozenset(range(1, 37)) - RED_NUMBERS

# Limits of the usual bet kinds as twentieths of the dozen/column limit, in the
# order a host lists them: straight, split, street, corner, line, dozen/column,
# even chance.
_LIMIT_TWENTIETHS = (1, 2, 3, 4, 6, 20, 40)
DOZEN_LIMIT_INDEX = 5
EVEN_CHANCE_LIMIT_INDEX = 6

# Float noise allowed around a whole cent (0.1 * 3 gives 0.30000000000000004).
_CENT_TOLERANCE = Decimal("1e-6")


class TableError(RuntimeError):
    """The table refuses an action in its current state (betting closed, no chip
    selected, not enough money, above the table limit, nothing to undo)."""


def to_cents(value, what: str) -> int:
    """Exact integer cents of a money amount; ValueError if it is not a whole
    number of cents (beyond float noise), TypeError if it is not a number."""
    if isinstance(value, bool) or not isinstance(value, (numbers.Real, Decimal)):
        raise TypeError(f"{what} must be a number, not {type(value).__name__}")
    if isinstance(value, numbers.Integral):
        return int(value) * 100
    if isinstance(value, float) and not math.isfinite(value):
        raise ValueError(f"{what} must be finite, got {value!r}")
    if isinstance(value, Fraction):
        exact = Decimal(value.numerator) / Decimal(value.denominator) * 100
    else:
        exact = Decimal(str(value)) * 100
    cents = round(exact)
    if abs(exact - cents) > _CENT_TOLERANCE:
        raise ValueError(f"{what} {value!r} is not a whole number of cents")
    return int(cents)


def from_cents(cents: int):
    """The amount as a caller sees it: an int when whole, else a float."""
    return cents // 100 if cents % 100 == 0 else cents / 100


class ChipComposer:
    """Fewest-chip compositions for one chip set.

    Any optimal composition uses each smaller chip c fewer than
    largest/gcd(c, largest) times (that many of them could be swapped for fewer
    largest chips), so the smaller chips never add up to more than a fixed bound.
    Beyond it the largest chip is taken directly and only the rest goes through
    the table of best counts, kept per chip set.
    """

    def __init__(self, chip_cents: tuple[int, ...]):
        self.unit = math.gcd(*chip_cents)
        self.chips = sorted((c // self.unit for c in chip_cents), reverse=True)
        largest = self.chips[0]
        self.bound = sum((largest // math.gcd(c, largest) - 1) * c for c in self.chips[1:])
        # Above any count of an amount the table can hold: no amount up to bound + largest
        # takes more chips than it has units.
        self.unreachable = self.bound + largest + 2
        self.best, self.last = [0], [0]
        self._growing = threading.Lock()  # one composer serves every thread's tables

    def _extend(self, amount: int) -> None:
        """The table of best counts up to `amount`, grown as compositions ask for it: large
        coprime chips put the bound in the trillions, far above any stake placed."""
        if amount < len(self.best):
            return
        with self._growing:
            for value in range(len(self.best), amount + 1):
                best, last = self.unreachable, 0
                for chip in self.chips:  # largest first: ties keep the larger chip
                    if chip <= value and self.best[value - chip] + 1 < best:
                        best, last = self.best[value - chip] + 1, chip
                self.last.append(last)
                self.best.append(best)  # last: a reader checks len(best) first

    def compose(self, cents: int) -> dict[int, int] | None:
        """Chip cents -> count, largest chip first; None if no exact composition."""
        if cents % self.unit:
            return None
        amount = cents // self.unit
        largest = self.chips[0]
        direct = max(0, (amount - self.bound) // largest)
        rest = amount - direct * largest
        self._extend(rest)
        if self.best[rest] >= self.unreachable:
            return None
        counts = dict.fromkeys(self.chips, 0)
        counts[largest] += direct
        while rest:
            chip = self.last[rest]
            counts[chip] += 1
            rest -= chip
        return {chip * self.unit: n for chip, n in counts.items() if n}


@functools.lru_cache(maxsize=16)
def composer_for(chip_cents: tuple[int, ...]) -> ChipComposer:
    return ChipComposer(chip_cents)


class Placement(NamedTuple):
    spot: str  # "dozen 1".."dozen 3", "column 1".."column 3", "black"
    cents: int


class Round(NamedTuple):
    """One drawn spin: its number, the chips that were on the table, what came back."""

    number: int
    bets: tuple[Placement, ...]
    returned_cents: int


def payout_factor(spot: str, number: int) -> int:
    """What a chip on the spot returns for the number: 3 for a winning dozen or
    column (2 to 1 plus the chip), 2 for black (1 to 1), 0 for a loss."""
    if number == 0:
        return 0
    kind, _, which = spot.partition(" ")
    if kind == "dozen":
        return 3 if (number - 1) // 12 + 1 == int(which) else 0
    if kind == "column":
        return 3 if (number - 1) % 3 + 1 == int(which) else 0
    if kind == "black":
        return 2 if number in BLACK_NUMBERS else 0
    raise ValueError(f"unknown spot {spot!r}")


class Table:
    """One simulated table: its own wheel, history, betting state, chips and balance.

    Simulated: the betting window (opened by can_I_bet, closed by
    bet_time_closed, which draws and settles the spin) and its pace, the
    results the screen shows, chip selection and placement against the table
    balance, the table limits. Not simulated: screen positions, other players.
    """

    def __init__(
        self,
        casino,
        name,
        *,
        seed,
        chips,
        table_limit,
        balance,
        light_polls,
        prefill,
        history,
        upcoming,
        can_bet_false,
        closed_false,
        spin_every,
        visible,
        rounds_kept=None,
        pace=None,
    ):
        self.casino = casino
        self.pace = NoPace() if pace is None else pace
        self.name = name
        self.wheel = (
            random.Random() if seed is None else random.Random(f"{seed}|{casino!r}|{name!r}")
        )
        self.chip_values = list(chips)
        self.chip_cents = [to_cents(c, "chip") for c in self.chip_values]
        self.limit_cents = [
            to_cents(table_limit, "table_limit") * k // 20 for k in _LIMIT_TWENTIETHS
        ]
        self.start_cents = to_cents(balance, "balance")
        self.balance_cents = self.start_cents
        self.light_polls_left = light_polls
        if history is None:
            history = [self.wheel.randrange(37) for _ in range(prefill)]
        self.history: list[int] = list(history)  # oldest first; result_check(k) is history[-k]
        self.upcoming: list[int] = list(upcoming)  # scripted next spins, drawn first
        self.can_bet_false = frozenset(can_bet_false)
        self.closed_false = frozenset(closed_false)
        self.spin_every = spin_every
        self.visible = visible  # places the screen shows; None: the whole history
        self.can_bet_calls = 0
        self.close_calls = 0
        self.idle_closes = 0
        self.betting_open = False
        self.selected_cents: int | None = None
        self.bets: list[Placement] = []
        # Only the latest spins in full (rounds_kept; None: all), every one
        # counted: a long run's whole record costs a few hundred bytes a spin.
        self.rounds: collections.deque[Round] = collections.deque(maxlen=rounds_kept)
        self.spin_count = 0
        self.spins_with_bets = 0
        self.muted = False
        self.light_answers = 0
        self.saved_screen = self.screen()

    # -- what callers read -------------------------------------------------

    @property
    def balance(self):
        return from_cents(self.balance_cents)

    @property
    def net_cents(self) -> int:
        return self.balance_cents - self.start_cents

    @property
    def chips_on_table(self) -> dict[str, int]:
        """Spot -> cents currently placed there."""
        totals: dict[str, int] = {}
        for spot, cents in self.bets:
            totals[spot] = totals.get(spot, 0) + cents
        return totals

    @property
    def max_bets(self) -> list:
        return [from_cents(c) for c in self.limit_cents]

    def result_at(self, place: int) -> int:
        shown = len(self.history) if self.visible is None else min(self.visible, len(self.history))
        if place > shown:
            raise IndexError(
                f"table {self.casino!r}/{self.name!r} shows {shown} result(s); place {place} was asked"
            )
        return self.history[-place]

    def screen(self):
        """What a screen reader compares: the visible results, or, when the whole
        history is visible, its length (it only grows)."""
        if self.visible is None:
            return len(self.history)
        return tuple(self.history[-self.visible :])

    # -- betting cycle -----------------------------------------------------

    def open_betting(self) -> bool:
        self.can_bet_calls += 1
        if self.can_bet_calls in self.can_bet_false:
            return False
        if not self.betting_open:
            self.pace.window_opens()
            self.betting_open = True
        return True

    def close_betting(self) -> bool:
        self.close_calls += 1
        if self.close_calls in self.closed_false:
            return False
        if not self.betting_open:
            self.pace.window_opens()  # the table's round goes on without the caller
        self.pace.window_closes()
        self.betting_open = False
        if not self.bets:
            # Nobody bet: the caller's pass may be quicker than the table's round.
            self.idle_closes += 1
            if self.idle_closes % self.spin_every:
                return True
        self.pace.ball_spins()
        self.spin()
        return True

    def spin(self) -> int:
        number = self.upcoming.pop(0) if self.upcoming else self.wheel.randrange(37)
        returned = sum(cents * payout_factor(spot, number) for spot, cents in self.bets)
        self.balance_cents += returned
        self.rounds.append(Round(number, tuple(self.bets), returned))
        self.spin_count += 1
        self.spins_with_bets += bool(self.bets)
        self.bets.clear()
        self.history.append(number)
        return number

    # -- chips -------------------------------------------------------------

    def select_chip(self, chip) -> None:
        cents = to_cents(chip, "chip")
        if cents not in self.chip_cents:
            raise ValueError(
                f"chip {chip!r} is not on table {self.casino!r}/{self.name!r}; its chips are {self.chip_values}"
            )
        self.selected_cents = cents

    def place(self, spot: str, limit_index: int) -> None:
        where = f"table {self.casino!r}/{self.name!r}"
        if not self.betting_open:
            raise TableError(f"betting is closed at {where}; wait for can_I_bet")
        if self.selected_cents is None:
            raise TableError(f"no chip selected at {where}; call click_at_base_unit first")
        chip = self.selected_cents
        if chip > self.balance_cents:
            raise TableError(
                f"balance {from_cents(self.balance_cents)} at {where} does not cover a chip of {from_cents(chip)}"
            )
        on_spot = self.chips_on_table.get(spot, 0) + chip
        if on_spot > self.limit_cents[limit_index]:
            raise TableError(
                f"{from_cents(on_spot)} on {spot} at {where} is above the table maximum "
                f"{from_cents(self.limit_cents[limit_index])}"
            )
        self.balance_cents -= chip
        self.bets.append(Placement(spot, chip))

    def undo(self) -> None:
        where = f"table {self.casino!r}/{self.name!r}"
        if not self.betting_open:
            raise TableError(f"betting is closed at {where}; nothing can be taken back")
        if not self.bets:
            raise TableError(f"no chip on {where} to take back")
        self.balance_cents += self.bets.pop().cents

    def compose(self, stake) -> dict:
        cents = to_cents(stake, "stake")
        if cents <= 0:
            raise ValueError(f"stake must be above 0, got {stake!r}")
        counts = composer_for(tuple(sorted(self.chip_cents))).compose(cents)
        if counts is None:
            raise ValueError(
                f"stake {stake!r} cannot be made exactly from the chips {self.chip_values} "
                f"of table {self.casino!r}/{self.name!r}"
            )
        value_of = dict(zip(self.chip_cents, self.chip_values))
        return {value_of[c]: n for c, n in counts.items()}
