"""The settings that `play` and `analyse` share: their options, what each value
may be, and every check made before the first host call.

One setting, one place. Each option is added by one of the `add_*_options`
functions, with a help text that says what the value may be and what the
default is; each value is read by one `parse_*` function, which refuses a bad
value with the reason and what is allowed. `settings_from_args` then turns the
parsed options into a `Settings` and makes the checks that need more than one
value (`check_amounts`, `check_plan`), raising `SettingError` (one line, exit
status 2, see sim.guard). The strategy module refuses some of these values
itself, with a traceback; the tool refuses them all, and a few more that make
no sense for a player, before anything runs.

The saved form (`--form`) gives target, wait and progression instead of the
three options; sim.form reads it with the same parse functions.
"""
from __future__ import annotations

import argparse
import math
import os
from dataclasses import dataclass, field
from pathlib import Path

from sim.guard import SettingError
from sim.output_paths import parse_path
from sim.numbers import (MAX_AMOUNT, MAX_AMOUNT_TEXT, MAX_SEED, plain, quoted, read_decimal,
                         read_whole, whole_cents)

TARGETS = ["First twelve", "Second twelve", "Third twelve", "FTW Dozen", "First column",
           "Second column", "Third column", "FTW Column", "Wait dozen/column"]
FTW_TARGETS = {"FTW Dozen", "FTW Column"}
WAIT_TARGET = "Wait dozen/column"
MAX_WAIT = 12  # the host page's wait field takes 1 to 12

DEFAULT_TARGET, DEFAULT_WAIT, DEFAULT_PROGRESSION = WAIT_TARGET, 3, [1, 2, 4, 8]
DEFAULT_GOAL = 20
DATA_DIR_ENV = "VELMORA_DATA_DIR"
DEFAULT_DATA_DIR = "sim-data"
MAX_STEP = 10 ** 6  # base units; a stake past the table limit only ends the run
MIN_SPEED, MAX_SPEED = 0.01, 1_000_000
MAX_TABLE_SECONDS = 3600
MAX_FORM_SECONDS = 86400
NUMBERS_HELP = (f"Numbers are written in ASCII digits (0-9), with a point for decimals "
                f"(2.5) and, if you like, an exponent (1e3). Amounts take at most two decimals "
                f"and at most {MAX_AMOUNT_TEXT}, where cents are still exact.")
PROGRESSION_REPEATS = "after its last step the progression starts over at the first"


# -- single values -------------------------------------------------------------

def parse_amount(text: str):
    """A money amount above 0 with at most two decimals: an int when whole, else a float."""
    exact = read_decimal(text)
    if exact is None:
        raise ValueError(f"{quoted(text)} is not a number; give an amount above 0 with at most two "
                         f"decimals in ASCII digits, e.g. 100 or 2.5")
    if exact <= 0:
        raise ValueError(f"{quoted(text)} is not allowed; give an amount above 0 "
                         f"with at most two decimals, e.g. 100 or 2.5")
    if exact > MAX_AMOUNT:
        raise ValueError(f"{quoted(text)} is above {MAX_AMOUNT_TEXT}, the largest amount the tool "
                         f"takes (up to it, cents are exact)")
    if not whole_cents(exact):
        raise ValueError(f"{quoted(text)} has more than two decimals; amounts are whole cents")
    return plain(exact)


def parse_progression(text: str) -> list[int]:
    """Stakes in base units: whole numbers above 0, comma-separated."""
    pieces = text.split(",")
    if not text.strip():
        raise ValueError("the progression is empty; give whole numbers above 0, "
                         "comma-separated, e.g. 1,2,4")
    steps = []
    for number, piece in enumerate(pieces, 1):
        piece = piece.strip()
        if not piece:
            raise ValueError(f"step {number} of {quoted(text)} is empty; give whole numbers "
                             f"above 0, comma-separated, e.g. 1,2,4")
        which = quoted(piece) if len(pieces) == 1 else \
            f"step {number} of {quoted(text)}, {quoted(piece)},"
        step = read_whole(piece)
        if step is None or step <= 0:
            raise ValueError(f"{which} is not a whole number above 0; give whole numbers above 0 "
                             f"in ASCII digits, comma-separated, e.g. 1,2,4")
        if step > MAX_STEP:
            raise ValueError(f"{which} is above {MAX_STEP}, the largest step the tool takes")
        steps.append(int(step))
    return steps


def parse_chips(text: str) -> list:
    """Chip values: distinct amounts above 0 with at most two decimals, comma-separated."""
    pieces = [piece.strip() for piece in text.split(",")]
    if not any(pieces):
        raise ValueError("no chip values given; give amounts above 0, comma-separated, "
                         "e.g. 0.5,1,5,25")
    chips = []
    for piece in pieces:
        if not piece:
            raise ValueError(f"{quoted(text)} has an empty chip value; give e.g. 0.5,1,5,25")
        try:
            chips.append(parse_amount(piece))
        except ValueError as error:
            raise ValueError(f"chip {error}") from None
    if len(set(chips)) != len(chips):
        raise ValueError(f"{quoted(text)} names a chip value twice; give each chip once")
    return chips


def parse_amounts(text: str) -> list:
    """One amount, or distinct amounts comma-separated (a sweep over them)."""
    pieces = text.split(",")
    amounts = []
    for number, piece in enumerate(pieces, 1):
        if not piece.strip():
            raise ValueError(f"value {number} of {quoted(text)} is empty; give amounts above 0, "
                             f"comma-separated, e.g. 10,20,30" if len(pieces) > 1 else
                             "no amount given; give an amount above 0, e.g. 20, or several "
                             "comma-separated, e.g. 10,20,30")
        try:
            amounts.append(parse_amount(piece))
        except ValueError as error:
            raise ValueError(f"value {number} of {quoted(text)}: {error}" if len(pieces) > 1
                             else str(error)) from None
    for amount in amounts:
        if amounts.count(amount) > 1:
            raise ValueError(f"{quoted(text)} names {amount} twice; give each value once")
    return amounts


def parse_whole(text: str, largest: int, what: str) -> int:
    """A whole number from 0 to `largest`; `what` says what it counts, for the refusal."""
    value = read_whole(text)
    if value is None or not 0 <= value <= largest:
        raise ValueError(f"{quoted(text)} is not allowed; give {what}")
    return int(value)


def parse_wait(text: str) -> int:
    """Spins in a row a target must have missed: 0 to 12."""
    return parse_whole(text, MAX_WAIT, f"a whole number of spins from 0 to {MAX_WAIT} "
                                       f"(0: no wait, for a fixed dozen or column)")


def parse_seed(text: str) -> int:
    """A seed, or the count of --limit: 0 to 2^63 - 1 (what the journal's column holds)."""
    return parse_whole(text, MAX_SEED, "a whole number from 0 to 9223372036854775807 (2^63 - 1)")


def parse_bounded(text: str, lowest: float, highest: float, what: str, *,
                  above: bool = False) -> float:
    """A number from `lowest` (or, with `above`, above it) to `highest`."""
    value = read_decimal(text)
    if value is None or value > highest or (value <= lowest if above else value < lowest):
        raise ValueError(f"{quoted(text)} is not allowed; give {what}")
    return float(value)


def parse_speed(text: str) -> float:
    if text.strip() == "inf":
        return math.inf
    return parse_bounded(text, MIN_SPEED, MAX_SPEED,
                         f"a number from {MIN_SPEED:g} to {MAX_SPEED} (e.g. 200), or inf for "
                         f"no waiting at all")


def parse_seconds(text: str) -> float:
    return parse_bounded(text, 0, MAX_FORM_SECONDS,
                         f"a number of seconds above 0, at most {MAX_FORM_SECONDS}", above=True)


def parse_timing(text: str) -> tuple[float, float, float]:
    """Seconds of the betting window, the spin and the result display."""
    pieces = text.split(",")
    try:
        if len(pieces) != 3:
            raise ValueError
        return tuple(parse_bounded(piece, 0, MAX_TABLE_SECONDS, "") for piece in pieces)
    except ValueError:
        raise ValueError(f"{quoted(text)} is not allowed; give three numbers of seconds from 0 to "
                         f"{MAX_TABLE_SECONDS}, for the betting window, the spin and the result "
                         f"display, e.g. 15,20,5") from None


def parse_text(text: str) -> str:
    if not text.strip():
        raise ValueError("must not be empty")
    return text


def parse_address(text: str) -> str:
    import Velmora  # the check the stand-in's send_email makes at the end of a run
    try:
        return Velmora.check_address(text, "address")
    except ValueError:
        raise ValueError(f"{quoted(text)} is not a mail address; give e.g. "
                         f"player@example.com") from None


def option_type(parse):
    """`parse` as an argparse type: a refusal becomes argparse's own one-line error."""
    def convert(text):
        try:
            return parse(text)
        except ValueError as error:
            raise argparse.ArgumentTypeError(str(error)) from None
    convert.__name__ = parse.__name__.removeprefix("parse_")
    return convert


# -- the options -----------------------------------------------------------------

def stand_in_defaults() -> dict:
    """The stand-in table's chips and limit, which apply unless --chips / --table-limit say otherwise."""
    import Velmora
    defaults = Velmora._TABLE_DEFAULTS
    return {"chips": list(defaults["chips"]), "table_limit": defaults["table_limit"]}


def _listed(values) -> str:
    return ",".join(f"{v:g}" if isinstance(v, float) else str(v) for v in values)


def add_table_options(parser, *, chips_help="chip values of the simulated table",
                      limit=True) -> None:
    defaults = stand_in_defaults()
    parser.add_argument("--casino", type=option_type(parse_text), default="Demo Casino",
                        help="casino name passed to the host (\"Stake_us\" simulates that site's "
                             "latest-result-only screen); default: %(default)s")
    parser.add_argument("--table", type=option_type(parse_text), default="Table 1",
                        help="table name; default: %(default)s")
    parser.add_argument("--currency", type=option_type(parse_text), default="EUR",
                        help="table currency; default: %(default)s")
    parser.add_argument("--chips", type=option_type(parse_chips), default=None, metavar="LIST",
                        help=f"{chips_help}: distinct amounts above 0, at most 10^12, "
                             f"comma-separated; "
                             f"default: the stand-in's {_listed(defaults['chips'])}")
    if not limit:
        return
    parser.add_argument("--table-limit", type=option_type(parse_amount), default=None,
                        metavar="AMOUNT",
                        help="largest stake the table takes on a dozen or column, at least the "
                             f"first stake; default: the stand-in's {defaults['table_limit']}")


def add_amount_options(parser, *, base_unit_help="value of one unit of the progression",
                       plan=True, sweep=False) -> None:
    """`sweep`: --goal and --max-loss take comma lists (lists, also for one value)."""
    amount = option_type(parse_amount)
    limits = option_type(parse_amounts) if sweep else amount
    swept = ("; a comma list (e.g. {}) sweeps it: the first value is analysed in full, every "
             "value in a table and heatmap of the chance of reaching the goal")
    parser.add_argument("--base-unit", type=amount, default=1, metavar="AMOUNT",
                        help=f"{base_unit_help}; above 0, at most two decimals, at most 10^12; "
                             f"default: %(default)s")
    parser.add_argument("--balance", type=amount, default=100, metavar="AMOUNT",
                        help="initial balance, above 0, at most 10^12; default: %(default)s")
    parser.add_argument("--goal", type=limits,
                        default=[DEFAULT_GOAL] if sweep else DEFAULT_GOAL,
                        metavar="LIST" if sweep else "AMOUNT",
                        help="profit at which the run stops as won, above 0"
                             + (swept.format("10,20,30") if sweep else "")
                             + f"; default: {DEFAULT_GOAL}")
    parser.add_argument("--max-loss", type=limits, default=None,
                        metavar="LIST" if sweep else "AMOUNT",
                        help="loss the run may not go beyond: "
                             + ("at least the first stake and " if plan else "above 0 and ")
                             + "at most the balance"
                             + (swept.format("30,60,90") if sweep else "")
                             + "; default: the whole balance")


def add_plan_options(parser, *, compare=False) -> None:
    """`compare`: --progression may be given more than once (a list of progressions)."""
    parser.add_argument("--target", choices=TARGETS, default=None, metavar="LABEL",
                        help="what to bet on, one of: " + ", ".join(f'"{t}"' for t in TARGETS)
                             + f"; default: \"{DEFAULT_TARGET}\"")
    parser.add_argument("--wait", type=option_type(parse_wait), default=None, metavar="SPINS",
                        help=f"spins in a row a target must have missed before it is played: 1 to "
                             f"{MAX_WAIT} for \"{WAIT_TARGET}\", 0 (no wait) to {MAX_WAIT} for a "
                             f"fixed dozen or column; the FTW targets ignore it; "
                             f"default: {DEFAULT_WAIT}")
    parser.add_argument("--progression", type=option_type(parse_progression), default=None,
                        metavar="LIST", action="append" if compare else "store",
                        help=f"stakes of the progression in base units: whole numbers from 1 "
                             f"to {MAX_STEP}, comma-separated; a miss moves one step on, a hit "
                             f"goes back to the first, and {PROGRESSION_REPEATS}"
                             + ("; give it again to compare progressions side by side on the "
                                "same settings (e.g. --progression 1,2,4,8 --progression 1,2,3): "
                                "the first is analysed in full" if compare else "")
                             + f"; default: {_listed(DEFAULT_PROGRESSION)}")
    parser.add_argument("--form", type=option_type(parse_path), default=None, metavar="FILE",
                        help="take target, wait and progression from a form file (JSON, as the "
                             "host's settings page saves it, e.g. docs/sample_form.json) instead "
                             "of the three options above")


def add_run_options(parser, *, data_dir_holds="the database, outbox and charts") -> None:
    parser.add_argument("--seed", type=option_type(parse_seed), default=None, metavar="N",
                        help="seed of the simulated wheel, a whole number from 0 to 2^63 - 1; "
                             "the same "
                             "seed and settings give the same spins again; default: one is "
                             "drawn and shown")
    parser.add_argument("--data-dir", type=option_type(parse_path), default=None, metavar="FOLDER",
                        help=f"folder for {data_dir_holds}; default: "
                             f"${DATA_DIR_ENV}, else ./{DEFAULT_DATA_DIR}")


def add_settings_options(parser, *, sweeps=False) -> None:
    """Every shared setting: what `play` takes; with `sweeps` (`analyse`) the goal and
    the loss limit take comma lists and --progression may be given more than once."""
    add_table_options(parser)
    add_amount_options(parser, sweep=sweeps)
    add_plan_options(parser, compare=sweeps)
    if sweeps:
        add_run_options(parser, data_dir_holds="the database whose run journal keeps the "
                                               "analysis")
    else:
        add_run_options(parser)


# -- the settings of one command ---------------------------------------------------

@dataclass
class Plan:
    """What the strategy plays: target label, wait count, progression in base units."""
    target: str
    wait: int
    progression: list[int]

    @property
    def effective_wait(self) -> int:
        return 0 if self.target in FTW_TARGETS else self.wait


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


def data_dir_from(option: Path | None) -> tuple[Path, str]:
    """The data folder and how it was named: --data-dir, else $VELMORA_DATA_DIR, else ./sim-data."""
    if option is not None:
        return option, "--data-dir"
    from_env = os.environ.get(DATA_DIR_ENV)
    if from_env:
        return Path(from_env), DATA_DIR_ENV
    return Path.cwd() / DEFAULT_DATA_DIR, "the default data folder"


def settings_from_args(args, *, plan: bool) -> Settings:
    """The checked settings of a command; `plan` says whether it plays one (target,
    wait, progression or a form)."""
    defaults = stand_in_defaults()
    settings = Settings(
        casino=args.casino, table=args.table, currency=args.currency,
        chips=args.chips if args.chips is not None else defaults["chips"],
        table_limit=getattr(args, "table_limit", None) or defaults["table_limit"],
        base_unit=args.base_unit, balance=args.balance, goal=args.goal,
        max_loss=args.max_loss if args.max_loss is not None else args.balance,
        max_loss_option="--max-loss" if args.max_loss is not None else "--balance",
        seed=getattr(args, "seed", None))
    settings.data_dir = data_dir_from(getattr(args, "data_dir", None))[0]
    check_amounts(settings)
    if plan:
        settings.plan = plan_from_args(args)
        settings.form = args.form
        if settings.plan is not None:
            check_plan(settings)
    return settings


def plan_from_args(args) -> Plan | None:
    """The plan from --target/--wait/--progression, or from --form; None when it
    comes from the saved form later (--saved-form)."""
    given = {option: getattr(args, name) is not None for option, name in
             (("--target", "target"), ("--wait", "wait"), ("--progression", "progression"))}
    saved_form = getattr(args, "saved_form", False)
    if args.form is not None and saved_form:
        raise SettingError("--saved-form", "cannot be given with --form; play either the form "
                                           "file or the saved form")
    if getattr(args, "form_timeout", None) is not None and not saved_form:
        raise SettingError("--form-timeout", "is for --saved-form, the only run that waits for "
                                             "a form")
    source = "--form" if args.form is not None else ("--saved-form" if saved_form else None)
    if source is not None:
        clash = [option for option, present in given.items() if present]
        if clash:
            raise SettingError(clash[0], f"cannot be given with {source}, "
                                         f"which takes target, wait and progression from the form")
        if source == "--saved-form":
            return None
        from sim.form import read_form_file
        return read_form_file(args.form)
    target = args.target if args.target is not None else DEFAULT_TARGET
    wait = args.wait if args.wait is not None else DEFAULT_WAIT
    progression = args.progression if args.progression is not None else DEFAULT_PROGRESSION
    check_wait(target, wait, "--wait")
    return Plan(target, wait, list(progression))


def check_wait(target: str, wait: int, setting: str) -> None:
    if target == WAIT_TARGET and wait < 1:
        raise SettingError(setting, f"{wait} is not allowed with \"{WAIT_TARGET}\", which waits "
                                    f"for a miss streak of 1 to {MAX_WAIT} spins; 0 (no wait) is "
                                    f"for a fixed dozen or column")


def check_amounts(settings: Settings) -> None:
    if settings.max_loss > settings.balance:
        raise SettingError("--max-loss", f"{settings.max_loss} is above the balance "
                                         f"{settings.balance}; the loss limit can be at most "
                                         f"the balance")


def check_plan(settings: Settings) -> None:
    """Checks that need the plan: the first stake must fit the loss limit and the
    table limit (else no bet could ever be placed), and the table's chips must
    make every stake of the progression (else the run would stop mid-way)."""
    import Velmora

    first = settings.first_stake()
    if first > settings.max_loss:
        whole = settings.max_loss_option == "--balance"
        raise SettingError(settings.max_loss_option,
                           f"{settings.max_loss} is below the first stake {first} "
                           f"({settings.plan.progression[0]} x base unit {settings.base_unit}); "
                           f"no bet could be placed"
                           + (" (the loss limit is the whole balance)" if whole else ""))
    if first > settings.table_limit:
        raise SettingError("--table-limit", f"{settings.table_limit} is below the first stake "
                                            f"{first}; no bet could be placed")
    for step in dict.fromkeys(settings.plan.progression):
        stake = round(step * settings.base_unit, 2)
        if stake <= settings.table_limit and Velmora.combination(settings.chips, stake) is None:
            raise SettingError(
                "--base-unit", f"the stake {stake} ({step} x {settings.base_unit}) cannot be made "
                               f"from the chips {_listed(settings.chips)}; choose a base unit "
                               f"or chips that make every stake")
