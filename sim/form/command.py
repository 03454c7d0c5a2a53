"""`form write`: a saved form from --target/--wait/--progression, as the host's
settings page would save it."""
from __future__ import annotations

import json

from sim.console.exits import Exit
from sim.output.paths import check_not_kept
from sim.records.datadir import check_form_folder, data_dir_from
from sim.settings.plan import DEFAULT_PROGRESSION, DEFAULT_TARGET, DEFAULT_WAIT, Plan, check_wait
from sim.settings.saved_form import document_for, saved_form_path, write_form


def run(args) -> int:
    target = args.target or DEFAULT_TARGET
    wait = args.wait if args.wait is not None else DEFAULT_WAIT
    check_wait(target, wait, "--wait")
    plan = Plan(target, wait, args.progression or list(DEFAULT_PROGRESSION))
    folder, named_by = data_dir_from(args.data_dir)
    if args.file is not None:
        path, setting = args.file, "--file"
        check_not_kept(path, setting, folder)
    else:
        path, setting = saved_form_path(folder), named_by
    check_form_folder(path, setting)
    write_form(path, plan)
    print(f"Form written to {path}: {json.dumps(document_for(plan))}")
    return Exit.OK

