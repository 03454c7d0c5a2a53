"""The one way the tool reads a number the user wrote: in an option, a comma list, a
progression or a field of a form.

A number is ASCII digits, with an optional point and decimals, an optional exponent
(2.5, 1e3) and an optional minus (so that -5 is refused as below 0, not as a word).
Python's own readers take more (full-width digits, `1_00`, `nan`, digits past the
interpreter's limit), and what they take differs between them; everything here is read
as a Decimal first, so no value is rounded or overflows before its bounds are checked.
"""

from __future__ import annotations

import math
import re
from decimal import Decimal, InvalidOperation

# Cents stay exact in a float up to 2**53 cents (about 9e13 units); sums of a balance and a
# goal, and every stake the table takes, stay below that.
MAX_AMOUNT = 10**12
MAX_AMOUNT_TEXT = "1000000000000 (10^12)"
MAX_SEED = 2**63 - 1  # SQLite's INTEGER
CENT = Decimal("0.01")

_DECIMAL = re.compile(r"-?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][+-]?[0-9]+)?", re.ASCII)
_WHOLE = re.compile(r"-?[0-9]+", re.ASCII)


def quoted(text: str, longest: int = 40) -> str:
    """What the user wrote, quoted for a refusal; a very long value is cut short."""
    return repr(text if len(text) <= longest else text[:longest] + "...")


def read_decimal(text: str) -> Decimal | None:
    """The number `text` holds (spaces around it allowed), None when it is not one."""
    text = text.strip()
    if not _DECIMAL.fullmatch(text):
        return None
    try:
        return Decimal(text)
    except InvalidOperation:  # an exponent too large even for a Decimal
        return None


def read_whole(text: str) -> Decimal | None:
    """A whole number written without point or exponent, None otherwise. A Decimal, so
    that any number of digits is read before it is compared with a bound."""
    text = text.strip()
    return Decimal(text) if _WHOLE.fullmatch(text) else None


def whole_cents(value: Decimal) -> bool:
    """At most two decimals; `value` must already be within the amount bound."""
    return value == value.quantize(CENT)


def plain(value: Decimal) -> int | float:
    """An amount as the rest of the tool takes it: an int when whole, else a float."""
    return int(value) if value == value.to_integral_value() else float(value)


def finite(value):
    """`value` with every NaN and Infinity in it as None: strict JSON (RFC 8259) has neither."""
    if isinstance(value, float) and not math.isfinite(value):
        return None
    if isinstance(value, (list, tuple)):
        return [finite(item) for item in value]
    if isinstance(value, dict):
        return {key: finite(item) for key, item in value.items()}
    return value
