"""`runs`: the run journal of a data folder, listed or exported.

`runs` lists the runs newest first, one line each; `runs export` writes them
with every journal column and their balance series, as JSON (a list of
objects) or CSV (one row per run, the series as JSON lists), to standard
output or --output. The filters are the settings options of `play`, compared
for equality with what the run played.
"""
from __future__ import annotations

import csv
import io
import json
import sys

from sim.datadir import check_output_file
from sim.files import write_whole
from sim.guard import SettingError
from sim.journal import COLUMNS, Journal, listed
from sim.numbers import finite
from sim.output_paths import check_not_kept
from sim.settings import data_dir_from, parse_chips

FILTERS = {  # option dest -> journal column
    "outcome": "outcome", "kind": "kind", "target": "target", "wait": "wait",
    "progression": "progression", "base_unit": "base_unit", "balance": "balance", "goal": "goal",
    "max_loss": "max_loss", "table_limit": "table_limit", "chips": "chips", "casino": "casino",
    "table": "table_name", "seed": "seed",
}
MATCHED_AS_SETS = {"chips"}  # a table's chips have no order
LISTED = [("run", "run_id", 4), ("started", "started_at", 19), ("outcome", "outcome", 11),
          ("rounds", "rounds", 6), ("final", "final_balance", 8), ("table", "table_balance", 8),
          ("target", "target", 17), ("wait", "wait", 4), ("progression", "progression", 11),
          ("unit", "base_unit", 5), ("balance", "balance", 7), ("goal", "goal", 5),
          ("loss", "max_loss", 5), ("seed", "seed", 10)]


def chosen_filters(args) -> dict:
    where = {}
    for name, column in FILTERS.items():
        value = getattr(args, name)
        if value is None or column in MATCHED_AS_SETS:
            continue
        where[column] = listed(value) if isinstance(value, list) else value
    return where


def same_set(stored, wanted) -> bool:
    try:
        return stored is not None and set(parse_chips(str(stored))) == set(wanted)
    except ValueError:  # a row from an older tool with chips it would refuse now
        return False


def matching_rows(journal, args) -> list[dict]:
    sets = {column: getattr(args, name) for name, column in FILTERS.items()
            if column in MATCHED_AS_SETS and getattr(args, name) is not None}
    rows = journal.rows(chosen_filters(args), None if sets else args.limit)
    if sets:
        rows = [row for row in rows
                if all(same_set(row[column], wanted) for column, wanted in sets.items())]
        rows = rows if args.limit is None else rows[:args.limit]
    return rows


def run(args) -> int:
    if args.action != "export" and (args.format or args.output):
        option = "--output" if args.output else f"--{args.format}"
        raise SettingError(option, "is for `runs export`; `runs` alone lists the runs")
    folder, named_by = data_dir_from(args.data_dir)
    if folder.exists() and not folder.is_dir():
        raise SettingError(named_by, f"{folder} is a file, not a folder")
    if args.output is not None:
        check_not_kept(args.output, "--output", folder)
        check_output_file(args.output, "--output")
    journal = Journal(folder)
    rows = matching_rows(journal, args)
    if args.action == "export":
        return export(journal, rows, args)
    if not rows:
        print(f"No {args.kind} runs recorded in {folder} match." if journal.path.exists()
              else f"No runs recorded in {folder} yet.")
        return 0
    print("  ".join(f"{title:>{width}}" if title in ("run", "rounds") else f"{title:<{width}}"
                    for title, _, width in LISTED).rstrip())
    for row in rows:
        cells = []
        for title, column, width in LISTED:
            value = row[column]
            text = "" if value is None else str(value)
            if column == "started_at":
                text = text[:19].replace("T", " ")
            cells.append(f"{text:>{width}}" if title in ("run", "rounds") else f"{text:<{width}}")
        print("  ".join(cells).rstrip())
    return 0


def export(journal, rows, args) -> int:
    runs = []
    for row in rows:
        spins, balances = journal.series(row)
        exported = {column: row[column] for column in COLUMNS if column not in ("spins", "balances")}
        exported["details"] = json.loads(row["details"]) if row["details"] else None
        exported.update(spins=spins, balances=balances)
        runs.append(finite(exported))  # a row from an older tool may hold an Infinity
    if args.format == "csv":
        buffer = io.StringIO()
        writer = csv.DictWriter(buffer, fieldnames=list(runs[0]) if runs else list(COLUMNS),
                                lineterminator="\n")
        writer.writeheader()
        for exported in runs:
            writer.writerow({key: json.dumps(value, allow_nan=False)
                             if isinstance(value, (list, dict)) else value
                             for key, value in exported.items()})
        text = buffer.getvalue()
    else:
        # One run a line: the balance series stay readable.
        text = "[\n" + ",\n".join(json.dumps(exported, allow_nan=False)
                                   for exported in runs) + "\n]\n"
    if args.output is None:
        sys.stdout.write(text)
    else:
        try:
            write_whole(args.output, text)
        except OSError as error:
            raise SettingError("--output", f"cannot write {args.output}: "
                                           f"{error.strerror or error}") from None
        print(f"{len(runs)} run(s) written to {args.output}")
    return 0
