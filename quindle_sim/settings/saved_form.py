"""The saved form: the JSON the host's settings page writes for the strategy.

The page saves its fields as one JSON object; the strategy reads three of them
("option_menu_quindle", "qlWait", "QL_progs"). `plan_from_document` checks
them with the rules of the command-line options and names the field at fault;
`read_form_file` does the same for a file; `write_form` writes one as the page
would (`quindle form write`), into the saved-form folder that `play --saved-form`
reads (DATA/appdata/Ostrevan_Roulette/form_data.txt: the tool gives the strategy
an APPDATA of its own, so the real host's folder is never touched).
"""

from __future__ import annotations

import json
from decimal import Decimal
from pathlib import Path

from quindle_sim.console import program
from quindle_sim.console.guard import SettingError
from quindle_sim.output.files import write_whole
from quindle_sim.settings.numbers import quoted, read_whole
from quindle_sim.settings.plan import Plan, check_wait
from quindle_sim.settings.targets import FTW_TARGETS, TARGETS
from quindle_sim.settings.values import MAX_WAIT, parse_progression, parse_wait

FOLDER_NAME = "Ostrevan_Roulette"
FILE_NAME = "form_data.txt"
STRATEGY_FIELD, STRATEGY = "option_menu_strategy", "Quindle"
TARGET_FIELD, WAIT_FIELD, PROGRESSION_FIELD = "option_menu_quindle", "qlWait", "QL_progs"
LONGEST_NUMBER = 30  # digits; a longer one in a form is shown as too long, never converted
BOM = "\ufeff"
NO_WAIT = ("", " ", False, None, 0)  # what the strategy reads as "no wait"


def appdata_folder(data_dir: Path) -> Path:
    """The APPDATA the tool gives the strategy: inside the data folder."""
    return Path(data_dir) / "appdata"


def saved_form_path(data_dir: Path) -> Path:
    return appdata_folder(data_dir) / FOLDER_NAME / FILE_NAME


def shown(value) -> str:
    """A value of a form as it is written in JSON, not as Python prints it."""
    if isinstance(value, Decimal):
        return f"a number of more than {LONGEST_NUMBER} digits"
    if isinstance(value, str):
        return quoted(value)
    text = json.dumps(value)
    return text if len(text) <= 60 else text[:57] + "..."


def json_kind(value) -> str:
    if value is None:
        return "JSON null"
    if isinstance(value, bool):
        return f"JSON {'true' if value else 'false'}"
    if isinstance(value, (int, float, Decimal)):
        return "a JSON number"
    return {str: "a JSON string", list: "a JSON list"}.get(type(value), "a JSON value")


def plan_from_document(document, where: str) -> Plan:
    """The plan a form holds; SettingError naming `where` and the field otherwise."""
    if not isinstance(document, dict):
        raise SettingError(
            where,
            f"holds {json_kind(document)}, not an object of form fields "
            f"(see docs/sample_form.json)",
        )
    strategy = document.get(STRATEGY_FIELD, STRATEGY)  # a hand-written form may leave it out
    if strategy != STRATEGY:
        raise SettingError(
            f"{where}: {STRATEGY_FIELD}",
            f'{shown(strategy)} is another strategy\'s form; this tool plays "{STRATEGY}"',
        )
    target = document.get(TARGET_FIELD)
    if target not in TARGETS:
        given = "no target" if TARGET_FIELD not in document else f"the target {shown(target)}"
        raise SettingError(
            f"{where}: {TARGET_FIELD}",
            f"{given}; it must be one of " + ", ".join(f'"{t}"' for t in TARGETS),
        )

    stored = document.get(WAIT_FIELD)
    if any(stored is v or (type(stored) is type(v) and stored == v) for v in NO_WAIT):
        stored = 0
    if isinstance(stored, int) and not isinstance(stored, bool) and stored >= 0:
        value = stored
    elif isinstance(stored, str) and read_whole(stored) is not None and read_whole(stored) >= 0:
        value = read_whole(stored)
    else:
        raise SettingError(
            f"{where}: {WAIT_FIELD}",
            f"{shown(stored)} is not a whole number of "
            f"spins in ASCII digits (or empty for no "
            f"wait)",
        )
    if target in FTW_TARGETS:  # the strategy ignores the wait of an FTW target
        wait = int(value) if value <= MAX_WAIT else 0
    else:
        try:
            wait = parse_wait(stored if isinstance(stored, str) else str(stored))
        except ValueError as error:
            raise SettingError(f"{where}: {WAIT_FIELD}", str(error)) from None
        check_wait(target, wait, f"{where}: {WAIT_FIELD}")

    progression = document.get(PROGRESSION_FIELD)
    if not isinstance(progression, str):
        given = "is missing" if PROGRESSION_FIELD not in document else f"is {shown(progression)}"
        raise SettingError(
            f"{where}: {PROGRESSION_FIELD}", f'{given}; it must be text such as "1,2,4"'
        )
    try:
        steps = parse_progression(progression, digits_only=True)  # the strategy's int()
    except ValueError as error:
        raise SettingError(f"{where}: {PROGRESSION_FIELD}", str(error)) from None
    return Plan(target, wait, steps)


def read_form_text(path: Path, where: str, *, mark_allowed: bool = True) -> str:
    """The text of a form file: UTF-8, with or without (`mark_allowed`) the byte-order
    mark Windows editors put in front."""
    try:
        return Path(path).read_bytes().decode("utf-8-sig" if mark_allowed else "utf-8")
    except UnicodeDecodeError:
        raise SettingError(where, "is not UTF-8 text; save the form as UTF-8") from None


def read_form_file(path: Path) -> Plan:
    where = f"--form {path}"
    try:
        text = read_form_text(path, where)
    except FileNotFoundError:
        raise SettingError(where, "no such file; a sample form is docs/sample_form.json") from None
    except IsADirectoryError:
        raise SettingError(where, "is a folder, not a form file") from None
    except OSError as error:
        raise SettingError(where, f"cannot be read: {error.strerror or error}") from None
    if not text.strip():
        raise SettingError(
            where,
            f"is empty; write a form into it ({program.of('form write')} "
            f"--file ...) or play the saved form with --saved-form",
        )
    return plan_from_document(parse_json(text, where), where)


def _not_json(constant):
    raise ValueError(f"{constant} is not a JSON value")


def _integer(text: str):
    return int(text) if len(text.lstrip("-")) <= LONGEST_NUMBER else Decimal(text)


def check_saved_form(path: Path) -> None:
    """A form waiting in the saved-form folder, checked as the strategy will read it."""
    if path.is_file() and path.stat().st_size:
        where = f"the saved form {path}"
        text = read_form_text(path, where, mark_allowed=False)
        plan_from_document(parse_json(text, where), where)


def parse_json(text: str, where: str):
    """The document of a form; NaN and Infinity are not JSON, and a number too long
    for the interpreter to convert to an int stays a Decimal, refused by its field."""
    if text.startswith(BOM):
        raise SettingError(
            where,
            "starts with a UTF-8 byte-order mark, which the strategy "
            "cannot read; save it as UTF-8 without one, or play it with "
            "--form",
        )
    try:
        return json.loads(text, parse_int=_integer, parse_constant=_not_json)
    except json.JSONDecodeError as error:
        raise SettingError(
            where, f"is not valid JSON ({error.msg} at line {error.lineno} column {error.colno})"
        ) from None
    except ValueError as error:
        raise SettingError(where, f"is not valid JSON ({error})") from None
    except RecursionError:
        raise too_deep(where) from None


def too_deep(where: str) -> SettingError:
    return SettingError(
        where,
        "holds lists or objects nested too deeply to read; a form is "
        "one object of text fields (see docs/sample_form.json)",
    )


def document_for(plan: Plan) -> dict:
    """The fields the settings page saves for this plan: the page empties the
    wait field of the FTW targets, and has no 0 in it."""
    wait = "" if plan.target in FTW_TARGETS or plan.wait == 0 else str(plan.wait)
    return {
        STRATEGY_FIELD: STRATEGY,
        TARGET_FIELD: plan.target,
        WAIT_FIELD: wait,
        PROGRESSION_FIELD: ",".join(map(str, plan.progression)),
    }


def write_form(path: Path, plan: Plan) -> None:
    """Writes the form whole or not at all: a waiting run never sees half of it. Its
    folder is there (quindle_sim.records.datadir.check_form_folder, quindle_sim.output.checks)."""
    write_whole(path, json.dumps(document_for(plan)))
