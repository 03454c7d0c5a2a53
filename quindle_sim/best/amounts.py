"""The amounts a search for the best plan works on, shared by `optimise` and the
"How far from the best" section of `analyse`, and the check both make first."""

from __future__ import annotations

import dataclasses

from quindle_sim.console.guard import SettingError
from quindle_sim.output.text import listed

DEFAULT_MAX_STEPS = 8


@dataclasses.dataclass(frozen=True)
class Amounts:
    base_unit: object
    balance: object
    goal: object
    max_loss: object
    table_limit: object
    chips: tuple

    @classmethod
    def of(cls, settings) -> Amounts:
        return cls(
            settings.base_unit,
            settings.balance,
            settings.goal,
            settings.max_loss,
            settings.table_limit,
            tuple(settings.chips),
        )

    @property
    def engine_arguments(self) -> tuple:
        return self.base_unit, self.balance, self.goal, self.max_loss, self.table_limit


def check_base_unit(settings) -> None:
    """The first step, one base unit, must be a stake the run can place."""
    import Velmora

    unit = round(settings.base_unit, 2)
    for limit, option, name in (
        (settings.max_loss, "--max-loss", "loss limit"),
        (settings.table_limit, "--table-limit", "table limit"),
    ):
        if unit > limit:
            raise SettingError(
                option,
                f"{limit} is below the base unit {unit}, the smallest "
                f"stake of any progression; no bet could be placed",
            )
    if Velmora.combination(settings.chips, unit) is None:
        raise SettingError(
            "--base-unit",
            f"{unit} cannot be made from the chips "
            f"{listed(settings.chips)}; choose a base unit the "
            f"chips make (every stake is a whole number of them)",
        )
