"""The saved form: the JSON the host's settings page writes for the strategy.

The page saves its fields as one JSON object; the strategy reads three of them
("option_menu_quindle", "qlWait", "QL_progs"). `plan_from_document` checks
them with the rules of the command-line options and names the field at fault;
`read_form_file` does the same for a file. `sim form write` writes a form as
the page would, into the saved-form folder that `play --saved-form` reads
(DATA/appdata/Ostrevan_Roulette/form_data.txt: the tool gives the strategy an
APPDATA of its own, so the real host's folder is never touched).
"""
from __future__ import annotations

import json
import os
import tempfile
import time
from pathlib import Path

from sim.guard import SettingError
from sim.settings import FTW_TARGETS, TARGETS, Plan, check_wait, parse_progression, parse_wait

FOLDER_NAME = "Ostrevan_Roulette"
FILE_NAME = "form_data.txt"
TARGET_FIELD, WAIT_FIELD, PROGRESSION_FIELD = "option_menu_quindle", "qlWait", "QL_progs"
NO_WAIT = ("", " ", False, None, 0)  # what the strategy reads as "no wait"


def appdata_folder(data_dir: Path) -> Path:
    """The APPDATA the tool gives the strategy: inside the data folder."""
    return Path(data_dir) / "appdata"


def saved_form_path(data_dir: Path) -> Path:
    return appdata_folder(data_dir) / FOLDER_NAME / FILE_NAME


def plan_from_document(document, where: str) -> Plan:
    """The plan a form holds; SettingError naming `where` and the field otherwise."""
    if not isinstance(document, dict):
        raise SettingError(where, f"holds a JSON {type(document).__name__}, not an object of "
                                  f"form fields (see docs/sample_form.json)")
    target = document.get(TARGET_FIELD)
    if target not in TARGETS:
        shown = "no target" if TARGET_FIELD not in document else f"the target {target!r}"
        raise SettingError(f"{where}: {TARGET_FIELD}", f"{shown}; it must be one of "
                           + ", ".join(f'"{t}"' for t in TARGETS))

    stored = document.get(WAIT_FIELD)
    if any(stored is v or (type(stored) is type(v) and stored == v) for v in NO_WAIT):
        wait = 0
    elif isinstance(stored, int) and not isinstance(stored, bool) and stored >= 0:
        wait = stored
    elif isinstance(stored, str) and stored.strip().isdigit():
        wait = int(stored)
    else:
        raise SettingError(f"{where}: {WAIT_FIELD}", f"{stored!r} is not a whole number of spins "
                                                     f"(or empty for no wait)")
    if target not in FTW_TARGETS:  # the strategy ignores the wait of an FTW target
        try:
            parse_wait(str(wait))
        except ValueError as error:
            raise SettingError(f"{where}: {WAIT_FIELD}", str(error)) from None
        check_wait(target, wait, f"{where}: {WAIT_FIELD}")

    progression = document.get(PROGRESSION_FIELD)
    if not isinstance(progression, str):
        shown = "is missing" if PROGRESSION_FIELD not in document else f"is {progression!r}"
        raise SettingError(f"{where}: {PROGRESSION_FIELD}",
                           f"{shown}; it must be text such as \"1,2,4\"")
    try:
        steps = parse_progression(progression)
    except ValueError as error:
        raise SettingError(f"{where}: {PROGRESSION_FIELD}", str(error)) from None
    return Plan(target, wait, steps)


def read_form_file(path: Path) -> Plan:
    where = f"--form {path}"
    try:
        text = Path(path).read_text()
    except FileNotFoundError:
        raise SettingError(where, "no such file; a sample form is docs/sample_form.json") from None
    except IsADirectoryError:
        raise SettingError(where, "is a folder, not a form file") from None
    except (OSError, UnicodeDecodeError) as error:
        raise SettingError(where, f"cannot be read: {error}") from None
    if not text.strip():
        raise SettingError(where, "is empty; write a form into it (python -m sim form write "
                                  "--file ...) or play the saved form with --saved-form")
    return plan_from_document(parse_json(text, where), where)


def parse_json(text: str, where: str):
    try:
        return json.loads(text)
    except ValueError as error:
        raise SettingError(where, f"is not valid JSON ({error})") from None


def document_for(plan: Plan) -> dict:
    """The fields the settings page saves for this plan: the page empties the
    wait field of the FTW targets, and has no 0 in it."""
    wait = "" if plan.target in FTW_TARGETS or plan.wait == 0 else str(plan.wait)
    return {"option_menu_strategy": "Quindle", TARGET_FIELD: plan.target, WAIT_FIELD: wait,
            PROGRESSION_FIELD: ",".join(map(str, plan.progression))}


def write_form(path: Path, plan: Plan) -> None:
    """Writes the form whole or not at all: a waiting run never sees half of it."""
    path.parent.mkdir(parents=True, exist_ok=True)
    handle, temporary = tempfile.mkstemp(dir=path.parent, prefix=".form-", suffix=".tmp")
    try:
        with os.fdopen(handle, "w") as file:
            json.dump(document_for(plan), file)
        for attempt in range(50):
            try:
                os.replace(temporary, path)
                break
            except PermissionError:  # Windows: a reader has the file open this moment
                if attempt == 49:
                    raise
                time.sleep(0.02)
    except BaseException:
        Path(temporary).unlink(missing_ok=True)
        raise


def run_write(args) -> int:
    """`sim form write`: a form from --target/--wait/--progression."""
    from sim.datadir import check_form_folder
    from sim.settings import (DEFAULT_PROGRESSION, DEFAULT_TARGET, DEFAULT_WAIT,
                              data_dir_from)

    target = args.target or DEFAULT_TARGET
    wait = args.wait if args.wait is not None else DEFAULT_WAIT
    check_wait(target, wait, "--wait")
    plan = Plan(target, wait, args.progression or list(DEFAULT_PROGRESSION))
    if args.file is not None:
        path, setting = args.file, "--file"
    else:
        folder, setting = data_dir_from(args.data_dir)
        path = saved_form_path(folder)
    check_form_folder(path, setting)
    write_form(path, plan)
    print(f"Form written to {path}: {json.dumps(document_for(plan))}")
    return 0

