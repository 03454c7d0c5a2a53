"""Exact odds of the Quindle plans on a single-zero wheel."""
from typing import Sequence, TypedDict

STATE_CAP: int
OUTCOME_WORDS: tuple[str, str, str, str]

Number = int | float

class FixedPlanResult(TypedDict):
    goal_chance: float
    expected_spins: float
    expected_staked: float
    states: int
    final_balances: bytes       # float64, ascending
    final_chances: bytes        # float64
    final_reaches_goal: bytes   # uint8

class LiveChainResult(TypedDict):
    transient_count: int
    absorbing_count: int
    states: int
    start: int                  # transient index, or -1 - absorbing index
    q_rows: bytes               # int32
    q_cols: bytes               # int32
    q_chances: bytes            # float64
    r_rows: bytes               # int32
    r_cols: bytes               # int32
    r_chances: bytes            # float64
    stakes: bytes               # float64, per transient state
    absorbing_balances: bytes   # float64
    absorbing_outcomes: bytes   # uint8, index into OUTCOME_WORDS
    visits: bytes               # float64, expected visits per transient state
    absorbed: bytes             # float64, chance of ending in each absorbing state

class CeilingResult(TypedDict):
    goal_chance: float
    expected_rounds: float
    expected_staked: float
    step: float
    states: int
    start_index: int
    balances: bytes             # float64, ascending, from the floor up to below the goal
    stakes: bytes               # float64, one best stake per balance (0.0: none possible)
    chances: bytes              # float64

def fixed_plan(base_unit: Number, initial_balance: Number, goal: Number,
               max_loss: Number) -> FixedPlanResult:
    """The exact odds of Quindle_Simulator's fixed plan."""

def live_chain(base_unit: Number, initial_balance: Number, goal: Number, max_loss: Number,
               progression: Sequence[Number], table_limit: Number | None) -> LiveChainResult:
    """Quindle_Strategy's plan as an absorbing Markov chain, and its solution."""

def live_states(base_unit: Number, initial_balance: Number, goal: Number, max_loss: Number,
                progression: Sequence[Number], table_limit: Number | None) -> int:
    """The live plan's states, refused as live_chain() refuses it, without the solve."""

def live_plans(base_unit: Number, initial_balance: Number, goal: Number, max_loss: Number,
               progressions: Sequence[Sequence[Number]], table_limit: Number | None
               ) -> list[tuple[float, float, float, float, int] | None]:
    """(goal_chance, expected_rounds, expected_staked, expected_final_balance, states) of
    the live plan of each progression; None above the engine's caps."""

def ceiling(initial_balance: Number, goal: Number, max_loss: Number, table_limit: Number | None,
            chips: Sequence[Number]) -> CeilingResult:
    """The best chance of reaching the goal that any way of betting has on this table."""
