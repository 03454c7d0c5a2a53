"""`runs`: the run journal of a data folder, listed, shown or exported.

`runs` (`runs list`) lists the runs newest first, one line each; `runs show RUN_ID`
prints one run's settings, outcome and rounds; `runs export` writes them with every
journal column, their round log and balance series, as JSON (a list of objects, the
settings' lists and numbers as JSON's own) or CSV (one row per run, the series as
JSON; with --rounds one row per round), to standard output or --output. The filters
are the settings options of `play`, compared for equality with what the run played.
A data folder that does not exist is refused: a mistyped name must not read as an
empty journal (the user's own, the default, is made: nothing was played there yet). The journal is read read-only (quindle_sim.records.journal_reader): a run
whose process died shows as "abandoned".
"""

from __future__ import annotations

import csv
import io
import json

from quindle_sim.console import program
from quindle_sim.console.exits import Exit
from quindle_sim.console.guard import SettingError
from quindle_sim.output.checks import check_outputs
from quindle_sim.output.files import write_output
from quindle_sim.output.paths import STDOUT
from quindle_sim.output.text import listed
from quindle_sim.records import round_log
from quindle_sim.records.datadir import DEFAULT_NAMED_BY, check_data_dir, data_dir_from
from quindle_sim.records.journal import COLUMNS
from quindle_sim.records.journal_reader import JournalReader
from quindle_sim.records.leftovers import remove_stale_parts
from quindle_sim.records.lock_notice import configure_lock_wait
from quindle_sim.settings.numbers import finite
from quindle_sim.settings.values import parse_chips

FILTERS = {  # option dest -> journal column
    "outcome": "outcome",
    "kind": "kind",
    "target": "target",
    "wait": "wait",
    "progression": "progression",
    "base_unit": "base_unit",
    "balance": "balance",
    "goal": "goal",
    "max_loss": "max_loss",
    "table_limit": "table_limit",
    "chips": "chips",
    "casino": "casino",
    "table": "table_name",
    "seed": "seed",
}
MATCHED_AS_SETS = {"chips"}  # a table's chips have no order
LISTED = [
    ("run", "run_id", 4),
    ("started", "started_at", 19),
    ("outcome", "outcome", 11),
    ("rounds", "rounds", 7),
    ("final", "final_balance", 8),
    ("table", "table_balance", 8),
    ("target", "target", 17),
    ("wait", "wait", 4),
    ("progression", "progression", 11),
    ("unit", "base_unit", 5),
    ("balance", "balance", 7),
    ("goal", "goal", 5),
    ("loss", "max_loss", 5),
    ("seed", "seed", 10),
]
SHOWN_SETTINGS = [
    ("kind", "kind"),
    ("casino", "casino"),
    ("table", "table_name"),
    ("currency", "currency"),
    ("target", "target"),
    ("wait", "wait"),
    ("progression", "progression"),
    ("base unit", "base_unit"),
    ("balance", "balance"),
    ("goal", "goal"),
    ("loss limit", "max_loss"),
    ("table limit", "table_limit"),
    ("chips", "chips"),
    ("seed", "seed"),
    ("speed", "speed"),
    ("table timing", "timing"),
    ("form", "form"),
]
SHOWN_OUTCOME = [
    ("outcome", "outcome"),
    ("message", "message"),
    ("started", "started_at"),
    ("ended", "ended_at"),
    ("rounds", "rounds"),
    ("final balance", "final_balance"),
    ("table balance", "table_balance"),
    ("duration", "total_time"),
    ("chart", "chart"),
    ("mail", "mail"),
]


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


def matching_sets(rows: list[dict], args) -> list[dict]:
    sets = {
        column: getattr(args, name)
        for name, column in FILTERS.items()
        if column in MATCHED_AS_SETS and getattr(args, name) is not None
    }
    return [
        row for row in rows if all(same_set(row[column], wanted) for column, wanted in sets.items())
    ]


def run(args) -> int:
    action = args.runs_action
    if action == "export" and args.rounds and args.format != "csv":
        raise SettingError(
            "--rounds", "is for `runs export --csv` (the JSON export has each run's round_log)"
        )
    folder, named_by = data_dir_from(args.data_dir)
    if not folder.exists() and named_by == DEFAULT_NAMED_BY:
        check_data_dir(folder, named_by)  # the user's own, where nothing was played yet
    if not folder.exists():
        raise SettingError(
            named_by,
            f"{folder} does not exist, so it holds no runs; play one "
            f"there first ({program.of('play --data-dir FOLDER')}), "
            f"or give the folder you played in",
        )
    if not folder.is_dir():
        raise SettingError(named_by, f"{folder} is a file, not a folder")
    if action == "export":
        check_outputs(folder, [("--output", args.output)])
    configure_lock_wait(args)
    remove_stale_parts(folder)
    reader = JournalReader(folder, named_by)
    if action == "show":
        rows, logs, _ = reader.read({"run_id": args.run_id})
        if not rows:
            raise SettingError("RUN_ID", f"no run {args.run_id} is recorded in {folder}")
        return show(rows[0], logs[rows[0]["run_id"]])
    rows, logs, series = reader.read(chosen_filters(args))
    rows = matching_sets(rows, args)
    if args.limit is not None:
        rows = rows[: args.limit]
    if action == "export":
        return export(rows, logs, series, args)
    if not rows:
        print(
            f"No {args.kind} runs recorded in {folder} match."
            if reader.exists()
            else f"No runs recorded in {folder} yet."
        )
        return Exit.OK
    print(
        "  ".join(
            f"{title:>{width}}" if title in ("run", "rounds") else f"{title:<{width}}"
            for title, _, width in LISTED
        ).rstrip()
    )
    for row in rows:
        cells = []
        for title, column, width in LISTED:
            value = shown(row, column)
            text = "" if value is None else str(value)
            if column == "started_at":
                text = text[:19].replace("T", " ")
            cells.append(f"{text:>{width}}" if title in ("run", "rounds") else f"{text:<{width}}")
        print("  ".join(cells).rstrip())
    return Exit.OK


def shown(row: dict, column: str):
    """A column as listed and shown: a play run's rounds that no log counted are unknown."""
    if (
        column == "rounds"
        and row.get(column) is None
        and row.get("kind") == "play"
        and row.get("outcome") not in (None, "running")
    ):
        return "unknown"
    return row.get(column)


def show(row: dict, rounds: list[dict]) -> int:
    print(f"Run {row['run_id']}")
    for part, fields in (("Settings", SHOWN_SETTINGS), ("Outcome", SHOWN_OUTCOME)):
        print(f"{part}:")
        for label, column in fields:
            if shown(row, column) is not None:
                print(f"  {label + ':':<15}{shown(row, column)}")
    if row.get("kind") == "optimise":
        show_search(json.loads(row["details"]) if row.get("details") else None)
        return Exit.OK
    if not rounds:
        print("Rounds: none recorded")
        return Exit.OK
    print("Rounds:")
    print(
        f"{'round':>6}  {'watched':>7}  {'target':<9}  {'stake':>8}  {'spin':>4}  "
        f"{'hit':<4}  {'balance':>10}  {'table':>10}"
    )
    for entry in rounds:
        print(
            f"{entry['round']:>6}  {entry['watched']:>7}  {entry['target']:<9}  "
            f"{entry['stake']:>8}  {entry['number']:>4}  {'hit' if entry['hit'] else 'miss':<4}"
            f"  {entry['balance']:>10}  {entry['table_balance']:>10}"
        )
    return Exit.OK


def show_search(doc: dict | None) -> None:
    """What a search kept: its best row, whether it is proven, and the ceiling."""
    if not doc:  # a search stopped before it had anything
        print("Search: nothing kept")
        return
    best, ceiling = doc.get("best") or [], doc.get("ceiling")
    print("Search:")
    if best:
        print(f"  {'best:':<15}{listed(best[0]['progression'])} at {best[0]['goal_chance']:.4%}")
    if doc.get("proven"):
        print(f"  {'proven:':<15}yes")
    elif doc.get("upper_bound") is not None:
        print(f"  {'proven:':<15}no; the rest at most {doc['upper_bound']:.4%}")
    if ceiling:
        print(f"  {'ceiling:':<15}{ceiling['goal_chance']:.4%}")


def exported_run(row: dict, rounds: list[dict], host_series) -> dict:
    exported = {
        column: row.get(column) for column in COLUMNS if column not in ("spins", "balances")
    }
    exported["details"] = json.loads(row["details"]) if row.get("details") else None
    if rounds:
        balances = [row["balance"]] + [entry["balance"] for entry in rounds]
    elif host_series is not None:
        balances = host_series[1]
    else:
        balances = json.loads(row.get("balances") or "[]")
    # The wheel's numbers of the rounds played; a run from before the round log has none.
    unknown = row.get("rounds") or shown(row, "rounds") == "unknown"
    spins = [entry["number"] for entry in rounds] if rounds or not unknown else None
    exported.update(round_log=rounds, spins=spins, balances=balances)
    return finite(exported)  # a row from an older tool may hold an Infinity


LISTS = ("progression", "chips", "timing")  # kept as text in the journal, lists in JSON


def as_json(run: dict) -> dict:
    """A run as the JSON export gives it: the lists and numbers the journal keeps as text
    as JSON's own, as the JSON of analyse and optimise has them; a speed of inf (no
    waiting) is null, strict JSON having no Infinity."""
    typed = dict(run)
    for column in LISTS:
        if isinstance(typed.get(column), str):
            typed[column] = [number(piece) for piece in typed[column].split(",")]
    if isinstance(typed.get("speed"), str):
        typed["speed"] = number(typed["speed"])
    return finite(typed)


def number(text: str):
    """A number the journal wrote as text: an int when whole; the text itself when it
    is none (a row of an older tool)."""
    try:
        value = float(text)
    except ValueError:
        return text
    return int(value) if value.is_integer() else value


def export(rows, logs, series, args) -> int:
    runs = [
        exported_run(row, logs.get(row["run_id"], []), series.get(row["run_id"])) for row in rows
    ]
    if args.format == "csv" and args.rounds:
        fields = ["run_id", *round_log.EXPORTED]
        records = [{"run_id": run["run_id"], **entry} for run in runs for entry in run["round_log"]]
        text = csv_text(fields, records)
    elif args.format == "csv":
        text = csv_text(list(runs[0]) if runs else [*COLUMNS, "round_log"], runs)
    else:
        # One run a line: the balance series stay readable.
        text = (
            "[\n"
            + ",\n".join(json.dumps(as_json(exported), allow_nan=False) for exported in runs)
            + "\n]\n"
        )
    if args.output in (None, STDOUT):
        write_output(STDOUT, text)
    else:
        write_output(args.output, text)
        print(f"{len(runs)} run(s) written to {args.output}")
    return Exit.OK


def csv_text(fields, records) -> str:
    buffer = io.StringIO()
    writer = csv.DictWriter(buffer, fieldnames=fields, lineterminator="\n")
    writer.writeheader()
    for record in records:
        writer.writerow(
            {
                key: json.dumps(value, allow_nan=False)
                if isinstance(value, (list, dict))
                else value
                for key, value in record.items()
            }
        )
    return buffer.getvalue()
