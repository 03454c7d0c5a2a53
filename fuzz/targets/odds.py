"""The odds engine's fixed_plan and live_chain on settings from the bytes
("base balance goal loss | progression | table limit", see text_args.py), held
against the plain-Python enumeration of the tests (tests/support/odds_reference.py)
wherever the engine finds few enough states for it; elsewhere the engine must
answer or refuse with TypeError or ValueError. live_states, which counts without
solving, must give live_chain's count, or refuse where live_chain does, alike."""

import numpy as np

import harness
import quindle_odds
from exact import REFUSALS, STATE_LIMIT, close, grid_balances
from support import odds_reference as reference
from text_args import groups

REFERENCE_STATES = 600  # the reference's dense solve stays quick below this
# Settings whose balances span more base units than this are skipped: the
# engine would take seconds on them under ASan and teach the fuzzer little.
SPAN_LIMIT = 3000


def too_large(amounts, progression):
    try:
        base, _, goal, loss = (float(a) for a in amounts)
        smallest = min([float(s) for s in progression] or [1.0])
        steps = max(len(progression), 1)
        span = (abs(goal) + abs(loss)) / (abs(base) * abs(smallest)) * steps
        # Stakes are rounded to cents: the balances lie on their cents grid.
        states = grid_balances(goal, loss, [float(step) * base for step in progression]) * steps
    except (TypeError, ValueError, ZeroDivisionError, OverflowError):
        return False  # refused at once, or not a setting of four amounts
    return span > SPAN_LIMIT or states > STATE_LIMIT


def solved_chain(chain):
    """({outcome word: chance}, expected rounds) of the engine's chain, solved densely."""
    words = quindle_odds.OUTCOME_WORDS
    outcomes = np.frombuffer(chain["absorbing_outcomes"], np.uint8)
    start = chain["start"]
    if start < 0:
        return {w: float(outcomes[-1 - start] == i) for i, w in enumerate(words)}, 0.0
    size, ends = chain["transient_count"], chain["absorbing_count"]

    def matrix(name, columns):
        rows = np.frombuffer(chain[f"{name}_rows"], np.int32)
        cols = np.frombuffer(chain[f"{name}_cols"], np.int32)
        values = np.frombuffer(chain[f"{name}_chances"], np.float64)
        dense = np.zeros((size, columns))
        np.add.at(dense, (rows, cols), values)
        return dense

    right = np.hstack([matrix("r", ends), np.ones((size, 1))])
    solved = np.linalg.solve(np.eye(size) - matrix("q", size), right)[start]
    chances = {w: float(solved[:-1][outcomes == i].sum()) for i, w in enumerate(words)}
    return chances, float(solved[-1])


def check_fixed(args):
    try:
        engine = quindle_odds.fixed_plan(*args)
    except REFUSALS:
        return
    if engine["states"] > REFERENCE_STATES or len(args) != 4:
        return
    chance, spins, states = reference.fixed_plan(*args)
    harness.expect_equal(f"fixed_plan{args} states", engine["states"], states)
    if not (close(engine["goal_chance"], chance) and close(engine["expected_spins"], spins)):
        raise harness.Finding(
            f"fixed_plan{args}: engine {engine['goal_chance']!r}, "
            f"{engine['expected_spins']!r}; reference {chance!r}, {spins!r}"
        )


def live_chain_and_states(arguments):
    """live_chain's answer, after live_states agreed with it; None when both refused."""
    try:
        chain = quindle_odds.live_chain(*arguments)
    except REFUSALS as error:
        try:
            counted = quindle_odds.live_states(*arguments)
        except type(error):
            return None
        except REFUSALS as other:
            raise harness.Finding(
                f"live_states{arguments!r} refused with {other!r}, live_chain with {error!r}"
            ) from None
        raise harness.Finding(
            f"live_states{arguments!r} = {counted!r}, live_chain refused: {error!r}"
        ) from None
    harness.expect_equal(
        f"live_states{arguments!r}", quindle_odds.live_states(*arguments), chain["states"]
    )
    return chain


def check_live(args, progression, table_limit):
    chain = live_chain_and_states((*args, progression, table_limit))
    if chain is None:
        return
    if chain["states"] > REFERENCE_STATES:
        return
    chances, rounds = solved_chain(chain)
    expected, expected_rounds, states = reference.live_plan(
        *args, progression, table_limit=table_limit
    )
    where = f"live_chain{(*args, progression, table_limit)}"
    harness.expect_equal(f"{where} states", chain["states"], states)
    if not (
        all(close(chances[w], expected[w]) for w in expected) and close(rounds, expected_rounds)
    ):
        raise harness.Finding(
            f"{where}: engine {chances}, {rounds}; reference {expected}, {expected_rounds}"
        )


def case(data):
    amounts, progression, limit = groups(data, 3)
    table_limit = limit[0] if limit else None

    if too_large(amounts, progression):
        return (lambda: None), []

    def call():
        check_fixed(tuple(amounts))
        if len(amounts) == 4:
            check_live(tuple(amounts), progression, table_limit)
        else:
            live_chain_and_states((*amounts, progression, table_limit))

    return call, [progression]


if __name__ == "__main__":
    harness.main(case, instrument=["support.odds_reference"])
