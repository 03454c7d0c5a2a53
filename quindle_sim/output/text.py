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


def cut_list(text: str, longest: int = 40) -> str:
    """A comma list for a table's cell: when longer than `longest`, its first items, "..."
    and its last, with the count ("1,2,4,...,512 (10 steps)"); the files have it whole."""
    items = text.split(",")
    if len(text) <= longest or len(items) < 3:
        return text
    tail = f",...,{items[-1]} ({len(items)} steps)"
    head = items[0]
    for item in items[1:-1]:
        if len(head) + 1 + len(item) + len(tail) > longest:
            break
        head += "," + item
    return head + tail
