"""Roulette betting strategy: live play, simulator and analysis."""

from types import ModuleType
from typing import Any, Literal, Sequence

Velmora: ModuleType
np: ModuleType
time: ModuleType
Plotvane: ModuleType
datetime: type
os: ModuleType
json: ModuleType
Oddsmill: ModuleType

Number = int | float

def read_data_from_file(file_path: str) -> Any | None:
    """The parsed JSON content of a saved form file, or None when the file is empty."""

def process_data(data: dict[str, Any]) -> tuple[Any, Any, list[int]]:
    """(target label, wait value as stored, progression list) from a parsed form."""

def get_corresponding_n(
    option: Any, casino: Any, table: Any, check: Any, result: Any
) -> int | None:
    """The dozen (1-3) or column (4-6) code to follow for "FTW Dozen" / "FTW Column".

    None for a result of 0 and for any other option; ValueError for a result
    that is no number from 0 to 36."""

def scan_n_numbers(
    casino: Any,
    table: Any,
    currency: Any,
    balance: Number,
    initial_balance: Number,
    version: Any,
    scan_times: int,
    option: int | str,
    last_numbers: list[Any],
    just_start: Any,
) -> tuple[int, list[Any]]:
    """Watches the table until the target has missed `scan_times` spins in a row."""

def Quindle_Strategy(
    casino: Any,
    table: Any,
    currency: Any,
    base_unit: Number,
    initial_balance: Number,
    goal: Number,
    max_loss: Number,
    number: Literal[0] | Sequence[Any],
    to_addr: str,
    version: Any,
    liveStats: Any,
) -> None:
    """Plays one complete live run on the host's table."""

def Quindle_Simulator(
    base_unit: Number, initial_balance: Number, goal: Number, max_loss: Number
) -> Literal["yes", "no"]:
    """One simulated run of the fixed staking plan: "yes" when it reached the goal."""

def Quindle_Percentage(
    base_unit: Number,
    initial_balance: Number,
    goal: Number,
    max_loss: Number,
    unused: Any,
    quiet: Any,
) -> float:
    """Percentage of 10,000 simulated runs that reached the goal (two decimals)."""

def Quindle_Optimal_Base_Unit(
    casino: Any,
    table: Any,
    currency: Any,
    initial_balance: Number,
    goal: Number,
    max_loss: Number,
    unused: Any,
) -> tuple[Any, float]:
    """The table chip value with the best estimate, and that estimate."""
