"""What each value of a setting may be: one `parse_*` function a value, which
refuses a bad one (ValueError) with the reason and what is allowed, in words a
player at the command line reads; `option_type` makes one an argparse type."""

from __future__ import annotations

import argparse
import math
import unicodedata

from quindle_sim.settings.numbers import (
    MAX_AMOUNT,
    MAX_AMOUNT_TEXT,
    MAX_SEED,
    plain,
    quoted,
    read_decimal,
    read_whole,
    whole_cents,
)

MAX_WAIT = 12  # the host page's wait field takes 1 to 12
MAX_STEP = 10**6  # base units; a stake past the table limit only ends the run
MIN_SPEED, MAX_SPEED = 0.01, 1_000_000
MAX_TABLE_SECONDS = 3600
MAX_FORM_SECONDS = 86400


def parse_amount(text: str):
    """A money amount above 0 with at most two decimals: an int when whole, else a float."""
    exact = read_decimal(text)
    if exact is None:
        raise ValueError(
            f"{quoted(text)} is not a number; give an amount above 0 with at most two "
            f"decimals in ASCII digits, e.g. 100 or 2.5"
        )
    if exact <= 0:
        raise ValueError(
            f"{quoted(text)} is not allowed; give an amount above 0 "
            f"with at most two decimals, e.g. 100 or 2.5"
        )
    if exact > MAX_AMOUNT:
        raise ValueError(
            f"{quoted(text)} is above {MAX_AMOUNT_TEXT}, the largest amount the tool "
            f"takes (up to it, cents are exact)"
        )
    if not whole_cents(exact):
        raise ValueError(f"{quoted(text)} has more than two decimals; amounts are whole cents")
    return plain(exact)


def parse_progression(text: str, *, digits_only: bool = False) -> list[int]:
    """Stakes in base units: whole numbers above 0, comma-separated. `digits_only`: each
    step in digits alone, as the strategy itself reads the steps of a form."""
    pieces = text.split(",")
    if not text.strip():
        raise ValueError(
            "the progression is empty; give whole numbers above 0, comma-separated, e.g. 1,2,4"
        )
    steps = []
    for number, piece in enumerate(pieces, 1):
        piece = piece.strip()
        if not piece:
            raise ValueError(
                f"step {number} of {quoted(text)} is empty; give whole numbers "
                f"above 0, comma-separated, e.g. 1,2,4"
            )
        which = (
            quoted(piece)
            if len(pieces) == 1
            else f"step {number} of {quoted(text)}, {quoted(piece)},"
        )
        step = read_whole(piece) if digits_only else read_decimal(piece)
        if step is None or step <= 0 or step != step.to_integral_value():
            raise ValueError(
                f"{which} is not a whole number above 0; give whole numbers above 0 "
                f"in ASCII digits, comma-separated, e.g. 1,2,4"
            )
        if step > MAX_STEP:
            raise ValueError(f"{which} is above {MAX_STEP}, the largest step the tool takes")
        steps.append(int(step))
    return steps


def parse_chips(text: str) -> list:
    """Chip values: distinct amounts above 0 with at most two decimals, comma-separated."""
    pieces = [piece.strip() for piece in text.split(",")]
    if not any(pieces):
        raise ValueError(
            "no chip values given; give amounts above 0, comma-separated, e.g. 0.5,1,5,25"
        )
    chips = []
    for piece in pieces:
        if not piece:
            raise ValueError(f"{quoted(text)} has an empty chip value; give e.g. 0.5,1,5,25")
        try:
            chips.append(parse_amount(piece))
        except ValueError as error:
            raise ValueError(f"chip {error}") from None
    if len(set(chips)) != len(chips):
        raise ValueError(f"{quoted(text)} names a chip value twice; give each chip once")
    return chips


def parse_amounts(text: str) -> list:
    """One amount, or distinct amounts comma-separated (a sweep over them)."""
    pieces = text.split(",")
    amounts = []
    for number, piece in enumerate(pieces, 1):
        if not piece.strip():
            raise ValueError(
                f"value {number} of {quoted(text)} is empty; give amounts above 0, "
                f"comma-separated, e.g. 10,20,30"
                if len(pieces) > 1
                else "no amount given; give an amount above 0, e.g. 20, or several "
                "comma-separated, e.g. 10,20,30"
            )
        try:
            amounts.append(parse_amount(piece))
        except ValueError as error:
            raise ValueError(
                f"value {number} of {quoted(text)}: {error}" if len(pieces) > 1 else str(error)
            ) from None
    for amount in amounts:
        if amounts.count(amount) > 1:
            raise ValueError(f"{quoted(text)} names {amount} twice; give each value once")
    return amounts


def parse_count(text: str, lowest: int, highest: int, what: str) -> int:
    """A whole number from `lowest` to `highest`, in the grammar of every number (1e3 is
    1000); `what` says what it counts, for the refusal."""
    value = read_decimal(text)
    if value is None:
        raise ValueError(f"{quoted(text)} is not a number; give {what}")
    if value < lowest:
        raise ValueError(f"{quoted(text)} is below {lowest}; give {what}")
    if value > highest:
        raise ValueError(f"{quoted(text)} is above {highest}; give {what}")
    if value != value.to_integral_value():
        raise ValueError(f"{quoted(text)} is not a whole number; give {what}")
    return int(value)


def parse_wait(text: str) -> int:
    """Spins in a row a target must have missed: 0 to 12."""
    return parse_count(
        text,
        0,
        MAX_WAIT,
        f"a whole number of spins from 0 to {MAX_WAIT} (0: no wait, for a fixed dozen or column)",
    )


def parse_seed(text: str) -> int:
    """A seed, or the count of --limit: 0 to 2^63 - 1 (what the journal's column holds)."""
    return parse_count(text, 0, MAX_SEED, "a whole number from 0 to 9223372036854775807 (2^63 - 1)")


def parse_bounded(
    text: str, lowest: float, highest: float, what: str, *, above: bool = False
) -> float:
    """A number from `lowest` (or, with `above`, above it) to `highest`."""
    value = read_decimal(text)
    if value is None or value > highest or (value <= lowest if above else value < lowest):
        raise ValueError(f"{quoted(text)} is not allowed; give {what}")
    return float(value)


def parse_speed(text: str) -> float:
    if text.strip() == "inf":
        return math.inf
    return parse_bounded(
        text,
        MIN_SPEED,
        MAX_SPEED,
        f"a number from {MIN_SPEED:g} to {MAX_SPEED} (e.g. 200), or inf for no waiting at all",
    )


def parse_seconds(text: str) -> float:
    return parse_bounded(
        text,
        0,
        MAX_FORM_SECONDS,
        f"a number of seconds above 0, at most {MAX_FORM_SECONDS}",
        above=True,
    )


def parse_timing(text: str) -> tuple[float, float, float]:
    """Seconds of the betting window, the spin and the result display."""
    pieces = text.split(",")
    try:
        if len(pieces) != 3:
            raise ValueError
        return tuple(parse_bounded(piece, 0, MAX_TABLE_SECONDS, "") for piece in pieces)
    except ValueError:
        raise ValueError(
            f"{quoted(text)} is not allowed; give three numbers of seconds from 0 to "
            f"{MAX_TABLE_SECONDS}, for the betting window, the spin and the result "
            f"display, e.g. 15,20,5"
        ) from None


UNPRINTED = {"Cc", "Cf", "Cs", "Zl", "Zp"}
"""Unicode categories a name may not hold: controls (a line break, an escape sequence),
format characters (a right-to-left override) and line separators. The host shows a name
on screen and writes it into the mail's headers."""


def parse_text(text: str) -> str:
    """A name (casino, table, currency): not empty, printable characters only."""
    if not text.strip():
        raise ValueError("must not be empty")
    for character in text:
        if unicodedata.category(character) in UNPRINTED:
            raise ValueError(
                f"{quoted(text)} holds the control character "
                f"U+{ord(character):04X}; give a name of printable characters"
            )
    return text


def parse_address(text: str) -> str:
    import Velmora  # the check the stand-in's send_email makes at the end of a run

    try:
        return Velmora.check_address(text, "address")
    except ValueError:
        raise ValueError(
            f"{quoted(text)} is not a mail address; give e.g. player@example.com"
        ) from None


def option_type(parse):
    """`parse` as an argparse type: a refusal becomes argparse's own one-line error."""

    def convert(text):
        try:
            return parse(text)
        except ValueError as error:
            raise argparse.ArgumentTypeError(str(error)) from None

    convert.__name__ = parse.__name__.removeprefix("parse_")
    return convert
