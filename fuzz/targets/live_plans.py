"""The odds engine's live_plans, many progressions in one call, on settings from the bytes
("base balance goal loss | table limit | progression | progression ...", see
text_args.py), held against live_chain for each progression (the figures of its chain) and,
where few enough states, the plain-Python enumeration of the tests
(tests/support/odds_reference.py). A plan above a cap is None exactly where live_chain
refuses it for that cap; a refusal of the call is TypeError or ValueError, the one that
live_chain gives the first progression it refuses."""

import harness
import quindle_odds
from exact import REFUSALS, STATE_LIMIT, close, grid_balances
from support import odds_reference as reference
from text_args import groups

REFERENCE_STATES = 600  # as the odds target: the reference's dense solve stays quick
MOST_PROGRESSIONS = 8
FAR_OVER_THE_CAP = 4 * quindle_odds.STATE_CAP
# live_chain's words for a plan above the state cap or the work cap.
CAPS = ("the engine's cap",)


def too_large(amounts, progressions):
    """A plan between the odds target's limit and well over the state cap: solved, and
    slow under ASan. Far over the cap the engine refuses within a second."""
    try:
        base, _, goal, loss = (float(a) for a in amounts)
        return any(
            STATE_LIMIT
            < grid_balances(goal, loss, [float(step) * base for step in p]) * len(p)
            <= FAR_OVER_THE_CAP
            for p in progressions
        )
    except (TypeError, ValueError, OverflowError):
        return False  # refused at once, or not four amounts


def chain_figures(chain):
    """(goal chance, expected rounds, staked, final balance, states) from the chain's own
    visits and absorption chances."""
    words = quindle_odds.OUTCOME_WORDS
    visits = memoryview(chain["visits"]).cast("d")
    stakes = memoryview(chain["stakes"]).cast("d")
    absorbed = memoryview(chain["absorbed"]).cast("d")
    outcomes = memoryview(chain["absorbing_outcomes"]).cast("B")
    balances = memoryview(chain["absorbing_balances"]).cast("d")
    return (
        sum(a for a, o in zip(absorbed, outcomes) if words[o] == "Won"),
        sum(visits),
        sum(v * s for v, s in zip(visits, stakes)),
        sum(a * b for a, b in zip(absorbed, balances)),
        chain["states"],
    )


def expected_row(amounts, progression, table_limit):
    """What live_chain says of one progression: its figures, None above a cap, or the
    refusal (type, text)."""
    try:
        chain = quindle_odds.live_chain(*amounts, progression, table_limit)
    except REFUSALS as error:
        if isinstance(error, ValueError) and any(cap in str(error) for cap in CAPS):
            return None
        return type(error), str(error)
    return chain_figures(chain)


def check_row(where, row, expected):
    if row is None or expected is None:
        harness.expect_equal(f"{where} above a cap", row is None, expected is None)
        return
    if (
        len(row) != 5
        or row[4] != expected[4]
        or not all(close(a, b) for a, b in zip(row[:4], expected[:4]))
    ):
        raise harness.Finding(f"{where}: live_plans {row!r}, live_chain {expected!r}")


def check_reference(where, amounts, progression, table_limit, row):
    if row is None or row[4] > REFERENCE_STATES:
        return
    chances, rounds, states = reference.live_plan(*amounts, progression, table_limit=table_limit)
    if row[4] != states or not (close(row[0], chances["Won"]) and close(row[1], rounds)):
        raise harness.Finding(
            f"{where}: live_plans {row!r}; reference {chances['Won']!r}, "
            f"{rounds!r}, {states} states"
        )


def case(data):
    text = data.decode("utf-8", "replace")
    count = min(max(text.count("|"), 1), MOST_PROGRESSIONS)  # the limit's group even if empty
    amounts, limit, *progressions = groups(data, count + 1)
    table_limit = limit[0] if limit else None
    if too_large(amounts, progressions):
        return (lambda: None), []

    def call():
        result = harness.outcome(
            lambda: quindle_odds.live_plans(*amounts, progressions, table_limit)
        )
        refused = harness.raised_type(result)
        if refused is not None and refused not in REFUSALS:
            raise harness.Finding(f"live_plans refused with {result!r}")
        if len(amounts) != 4:
            return
        expected = [expected_row(amounts, p, table_limit) for p in progressions]
        refusals = [e for e in expected if harness.raised_type(e) is not None]
        if refused is not None or refusals:
            # live_plans checks every progression before it solves one
            first = refusals[0][0] if refusals else None
            if not progressions:
                first = harness.raised_type(
                    harness.outcome(lambda: quindle_odds.live_chain(*amounts, [1], table_limit))
                )
            harness.expect_equal(
                f"the refusal of live_plans{(*amounts, progressions)}", refused, first
            )
            return
        harness.expect_equal("rows", len(result), len(progressions))
        for progression, row, row_expected in zip(progressions, result, expected):
            where = f"live_plans{(*amounts, progression, table_limit)}"
            check_row(where, row, row_expected)
            check_reference(where, amounts, progression, table_limit, row)

    return call, [progressions, *progressions]


if __name__ == "__main__":
    harness.main(case, instrument=["support.odds_reference"])
