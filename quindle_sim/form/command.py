"""`form write`: a saved form from --target/--wait/--progression, as the host's
settings page would save it."""

from __future__ import annotations

import json

from quindle_sim.console.exits import Exit
from quindle_sim.output.checks import check_outputs
from quindle_sim.output.files import write_output
from quindle_sim.output.paths import STDOUT
from quindle_sim.records.datadir import check_form_folder, data_dir_from
from quindle_sim.settings.plan import (
    DEFAULT_PROGRESSION,
    DEFAULT_TARGET,
    DEFAULT_WAIT,
    Plan,
    check_wait,
)
from quindle_sim.settings.saved_form import document_for, saved_form_path, write_form


def run(args) -> int:
    target = args.target or DEFAULT_TARGET
    wait = args.wait if args.wait is not None else DEFAULT_WAIT
    check_wait(target, wait, "--wait")
    plan = Plan(target, wait, args.progression or list(DEFAULT_PROGRESSION))
    folder, named_by = data_dir_from(args.data_dir)
    text = json.dumps(document_for(plan))
    if args.file is STDOUT:
        write_output(STDOUT, text + "\n")
        return Exit.OK
    if args.file is not None:
        check_outputs(folder, [("--file", args.file)])
        path = args.file
    else:  # the data folder's saved-form folder is the tool's to make
        path = saved_form_path(folder)
        check_form_folder(path, named_by)
    write_form(path, plan)
    print(f"Form written to {path}: {text}")
    return Exit.OK
