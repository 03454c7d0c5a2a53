"""The settings of one command, checked as a whole before the first host call.

`settings_from_args` turns the parsed options into a `Settings` and makes the
checks that need more than one value (`check_amounts`, `check_plan`), raising
`SettingError` (one line, exit status 2, see quindle_sim.console.guard). The strategy
module refuses some of these values itself, with a traceback; the tool refuses
them all, and a few more that make no sense for a player, before anything runs.
The saved form (`--form`) gives target, wait and progression instead of the
three options; quindle_sim.settings.saved_form reads it with the same parse functions.
"""

from __future__ import annotations

from dataclasses import dataclass, field
from pathlib import Path

from quindle_sim.console.guard import SettingError
from quindle_sim.output.text import listed
from quindle_sim.records.datadir import data_dir_from
from quindle_sim.settings.options import stand_in_defaults
from quindle_sim.settings.plan import (
    DEFAULT_PROGRESSION,
    DEFAULT_TARGET,
    DEFAULT_WAIT,
    Plan,
    check_wait,
)
from quindle_sim.settings.saved_form import read_form_file


@dataclass
class Settings:
    casino: str = "Demo Casino"
    table: str = "Table 1"
    currency: str = "EUR"
    chips: list = field(default_factory=list)
    table_limit: object = None
    base_unit: object = 1
    balance: object = 100
    goal: object = 20
    max_loss: object = 100
    max_loss_option: str = "--max-loss"  # "--balance" when the loss limit is the whole balance
    plan: Plan | None = None  # None: not known yet (the saved form) or not used
    form: Path | None = None
    seed: int | None = None
    data_dir: Path | None = None

    def first_stake(self):
        return round(self.plan.progression[0] * self.base_unit, 2)


def settings_from_args(args, *, plan: bool, placed: bool = True) -> Settings:
    """The checked settings of a command; `plan` says whether it plays one (target,
    wait, progression or a form), `placed` whether on a table (check_plan)."""
    defaults = stand_in_defaults()
    settings = Settings(
        casino=args.casino,
        table=args.table,
        currency=args.currency,
        chips=args.chips if args.chips is not None else defaults["chips"],
        table_limit=getattr(args, "table_limit", None) or defaults["table_limit"],
        base_unit=args.base_unit,
        balance=args.balance,
        goal=args.goal,
        max_loss=args.max_loss if args.max_loss is not None else args.balance,
        max_loss_option="--max-loss" if args.max_loss is not None else "--balance",
        seed=getattr(args, "seed", None),
    )
    settings.data_dir = data_dir_from(getattr(args, "data_dir", None))[0]
    check_amounts(settings)
    if plan:
        settings.plan = plan_from_args(args)
        settings.form = args.form
        if settings.plan is not None:
            check_plan(settings, placed=placed)
    return settings


def plan_from_args(args) -> Plan | None:
    """The plan from --target/--wait/--progression, or from --form; None when it
    comes from the saved form later (--saved-form)."""
    given = {
        option: getattr(args, name) is not None
        for option, name in (
            ("--target", "target"),
            ("--wait", "wait"),
            ("--progression", "progression"),
        )
    }
    saved_form = getattr(args, "saved_form", False)
    if args.form is not None and saved_form:
        raise SettingError(
            "--saved-form",
            "cannot be given with --form; play either the form file or the saved form",
        )
    if getattr(args, "form_timeout", None) is not None and not saved_form:
        raise SettingError(
            "--form-timeout", "is for --saved-form, the only run that waits for a form"
        )
    source = "--form" if args.form is not None else ("--saved-form" if saved_form else None)
    if source is not None:
        clash = [option for option, present in given.items() if present]
        if clash:
            raise SettingError(
                clash[0],
                f"cannot be given with {source}, "
                f"which takes target, wait and progression from the form",
            )
        if source == "--saved-form":
            return None
        return read_form_file(args.form)
    target = args.target if args.target is not None else DEFAULT_TARGET
    wait = args.wait if args.wait is not None else DEFAULT_WAIT
    progression = args.progression if args.progression is not None else DEFAULT_PROGRESSION
    check_wait(target, wait, "--wait")
    return Plan(target, wait, list(progression))


def check_amounts(settings: Settings) -> None:
    if settings.max_loss > settings.balance:
        raise SettingError(
            "--max-loss",
            f"{settings.max_loss} is above the balance "
            f"{settings.balance}; the loss limit can be at most "
            f"the balance",
        )


MOST_CHIPS = 1000
"""Chips one stake may take: the table places them one click at a time, about 0.4 ms
each on the stand-in (a stake of 10^6 in the default chips, 10,000 chips, takes 4 s)."""


def check_plan(settings: Settings, *, placed: bool = True) -> None:
    """Checks that need the plan: the first stake must fit the loss limit and the
    table limit (else no bet could ever be placed), and the table's chips must
    make every stake of the progression (else the run would stop mid-way). `placed`:
    the stakes go on a table, so each takes at most MOST_CHIPS chips."""
    import Velmora

    first = settings.first_stake()
    if first > settings.max_loss:
        whole = settings.max_loss_option == "--balance"
        raise SettingError(
            settings.max_loss_option,
            f"{settings.max_loss} is below the first stake {first} "
            f"({settings.plan.progression[0]} x base unit {settings.base_unit}); "
            f"no bet could be placed" + (" (the loss limit is the whole balance)" if whole else ""),
        )
    if first > settings.table_limit:
        raise SettingError(
            "--table-limit",
            f"{settings.table_limit} is below the first stake {first}; no bet could be placed",
        )
    for step in dict.fromkeys(settings.plan.progression):
        stake = round(step * settings.base_unit, 2)
        if stake > settings.table_limit:  # the run ends there, at the table's limit
            continue
        chips = Velmora.combination(settings.chips, stake)
        if chips is None:
            raise SettingError(
                "--base-unit",
                f"the stake {stake} ({step} x {settings.base_unit}) cannot be made "
                f"from the chips {listed(settings.chips)}; choose a base unit "
                f"or chips that make every stake",
            )
        if placed and sum(chips.values()) > MOST_CHIPS:
            raise SettingError(
                "--base-unit",
                f"the stake {stake} ({step} x {settings.base_unit}) takes "
                f"{sum(chips.values()):,} chips of {listed(settings.chips)}, and "
                f"a round places at most {MOST_CHIPS:,}; choose a smaller base "
                f"unit or stakes, or larger chips",
            )
