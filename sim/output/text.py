"""How the tool writes numbers and lists in its text: one way for every command."""

INDENT = "   "


def listed(values) -> str:
    """Values comma-separated as Python writes each (2.5, 10), as the journal keeps them."""
    return ",".join(str(v) for v in values)


def percent(chance: float) -> str:
    """A chance (0 to 1) as a percentage, without the sign; a chance that is not 0 (or 1)
    but rounds to it shows as "<0.01" (">99.99"), so no possible outcome reads as impossible."""
    if 0 < chance < 0.00005:
        return "<0.01"
    if 0.99995 <= chance < 1:
        return ">99.99"
    return f"{100 * chance:.2f}"


def pct(chance: float) -> str:
    return percent(chance) + " %"


def amount(value: float) -> str:
    return f"{value:.2f}"
