"""Exact odds of the Quindle plans on a single-zero wheel.

Every function reads its arguments by one rule, and each refusal names the function and
the argument ("live_chain() argument 'goal' must be at least 0, not -1"): amounts are ints
or floats (not bool, Decimal or numpy scalars: TypeError) below 2**52 / 100 in magnitude;
the balance, goal and loss limit are rounded to cents as the plans round them, then the
balance must be above 0 and the goal and loss limit at least 0; the base unit must be
above 0; a table limit of None or inf is none; a progression or the chips are a sequence
of amounts, not text, bytes, bytearray, memoryview, a dict or a set. A sequence is read
once, as it is when the call starts.
"""

from typing import Literal, Sequence, TypedDict

STATE_CAP: int
OUTCOME_WORDS: tuple[str, str, str, str]

Number = int | float

class FixedPlanResult(TypedDict):
    goal_chance: float
    expected_spins: float
    expected_staked: float
    states: int
    final_balances: bytes  # float64, ascending
    final_chances: bytes  # float64
    final_reaches_goal: bytes  # uint8

class LiveChainResult(TypedDict):
    transient_count: int
    absorbing_count: int
    states: int
    start: int  # transient index, or -1 - absorbing index
    q_rows: bytes  # int32
    q_cols: bytes  # int32
    q_chances: bytes  # float64
    r_rows: bytes  # int32
    r_cols: bytes  # int32
    r_chances: bytes  # float64
    stakes: bytes  # float64, per transient state
    absorbing_balances: bytes  # float64
    absorbing_outcomes: bytes  # uint8, index into OUTCOME_WORDS
    visits: bytes  # float64, expected visits per transient state
    absorbed: bytes  # float64, chance of ending in each absorbing state

class CeilingResult(TypedDict):
    goal_chance: float
    expected_rounds: float
    expected_staked: float
    step: float
    states: int
    start_index: int
    balances: bytes  # float64, ascending, from the floor up to below the goal
    stakes: bytes  # float64, one best stake per balance (0.0: none possible)
    chances: bytes  # float64

def fixed_plan(
    base_unit: Number, initial_balance: Number, goal: Number, max_loss: Number
) -> FixedPlanResult:
    """The exact odds of Quindle_Simulator's fixed plan. ValueError above STATE_CAP states
    and for an amount the rule at the top refuses."""

def live_chain(
    base_unit: Number,
    initial_balance: Number,
    goal: Number,
    max_loss: Number,
    progression: Sequence[Number],
    table_limit: Number | None,
) -> LiveChainResult:
    """Quindle_Strategy's plan as an absorbing Markov chain, and its solution. ValueError
    for an empty progression, a step not above 0, stakes that all round to 0.00, above
    STATE_CAP states or the work cap, and for an amount the rule at the top refuses."""

def live_states(
    base_unit: Number,
    initial_balance: Number,
    goal: Number,
    max_loss: Number,
    progression: Sequence[Number],
    table_limit: Number | None,
) -> int:
    """The live plan's states, refused as live_chain() refuses it, without the solve."""

def live_plans(
    base_unit: Number,
    initial_balance: Number,
    goal: Number,
    max_loss: Number,
    progressions: Sequence[Sequence[Number]],
    table_limit: Number | None,
) -> list[tuple[float, float, float, float, int] | None]:
    """(goal_chance, expected_rounds, expected_staked, expected_final_balance, states) of
    the live plan of each progression; None above the engine's caps. A progression that
    live_chain() would refuse is refused by its place ("progressions[2]")."""

def ceiling(
    initial_balance: Number,
    goal: Number,
    max_loss: Number,
    table_limit: Number | None,
    chips: Sequence[Number],
) -> CeilingResult:
    """The best chance of reaching the goal that any way of betting has on this table.
    ValueError for no chips or a chip that is no whole number of cents above 0, above the
    engine's caps, and for an amount the rule at the top refuses."""

def _read_argument(
    kind: Literal["count", "seconds"], value: object, most: int | None
) -> int | float | None:
    """For the tests: what the reader makes of a count (an int from 1 to `most`) or of
    seconds (None for no limit, else a float at least 0)."""
