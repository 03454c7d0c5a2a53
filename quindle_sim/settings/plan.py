"""The plan a player plays: target, wait and progression, its defaults, and
the rule that ties the wait to the target."""

from __future__ import annotations

from dataclasses import dataclass

from quindle_sim.console.guard import SettingError
from quindle_sim.output.text import listed
from quindle_sim.settings.targets import FTW_TARGETS, WAIT_TARGET
from quindle_sim.settings.values import MAX_WAIT

DEFAULT_TARGET, DEFAULT_WAIT, DEFAULT_PROGRESSION = WAIT_TARGET, 3, [1, 2, 4, 8]


@dataclass
class Plan:
    """What the strategy plays: target label, wait count, progression in base units."""

    target: str
    wait: int
    progression: list[int]

    @property
    def effective_wait(self) -> int:
        return 0 if self.target in FTW_TARGETS else self.wait


def check_wait(target: str, wait: int, setting: str) -> None:
    if target == WAIT_TARGET and wait < 1:
        raise SettingError(
            setting,
            f'{wait} is not allowed with "{WAIT_TARGET}", which waits '
            f"for a miss streak of 1 to {MAX_WAIT} spins; 0 (no wait) is "
            f"for a fixed dozen or column",
        )


def describe(plan: Plan) -> str:
    wait = f", wait {plan.effective_wait}" if plan.effective_wait else ""
    return f"{plan.target}{wait}, progression {listed(plan.progression)}"
