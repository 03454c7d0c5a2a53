"""The round log: one row per round with a bet of a `play` run, in the table
`sim_rounds` beside the run journal, committed when the round settles, so that
whatever ends the run later, the rounds played stay recorded.

    run_id          the journal row of the run
    round           1, 2, ... the rounds with a bet
    watched         spins the table showed since the previous bet (or the
                    start), before this bet
    target          what the round bet on: "dozen 1" ... "column 3"
    stake           the stake
    number          the wheel's number
    hit             1 for a hit, 0 for a miss
    balance         the balance the strategy booked after the round
    table_balance   the table's balance after it
    recorded_at     local time, ISO 8601 with the UTC offset
"""

from __future__ import annotations

TABLE = "sim_rounds"
COLUMNS = {
    "run_id": "INTEGER NOT NULL",
    "round": "INTEGER NOT NULL",
    "watched": "INTEGER",
    "target": "TEXT",
    "stake": "NUMERIC",
    "number": "INTEGER",
    "hit": "INTEGER",
    "balance": "NUMERIC",
    "table_balance": "NUMERIC",
    "recorded_at": "TEXT",
}
EXPORTED = [name for name in COLUMNS if name not in ("run_id", "recorded_at")]


def schema() -> list[str]:
    columns = ", ".join(f'"{name}" {kind}' for name, kind in COLUMNS.items())
    return [f"CREATE TABLE IF NOT EXISTS {TABLE} ({columns}, PRIMARY KEY (run_id, round))"]


def insert_statement(fields: dict) -> tuple[str, list]:
    names = list(fields)
    unknown = set(names) - set(COLUMNS)
    if unknown:
        raise KeyError(f"no round log column {sorted(unknown)}")
    quoted = ", ".join(f'"{name}"' for name in names)
    return (
        f"INSERT INTO {TABLE} ({quoted}) VALUES ({', '.join('?' * len(names))})",
        [fields[name] for name in names],
    )


def read(db, run_ids) -> dict[int, list[dict]]:
    """run id -> its rounds in order, as dicts of the exported columns (hit a bool)."""
    run_ids = list(run_ids)
    found: dict[int, list[dict]] = {run_id: [] for run_id in run_ids}
    if (
        not run_ids
        or not db.execute(
            "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", (TABLE,)
        ).fetchone()
    ):
        return found  # a journal from before the round log
    quoted = ", ".join(f'"{name}"' for name in ["run_id", *EXPORTED])
    for start in range(0, len(run_ids), 500):  # SQLite's limit on parameters
        chunk = run_ids[start : start + 500]
        rows = db.execute(
            f"SELECT {quoted} FROM {TABLE} WHERE run_id IN "
            f"({', '.join('?' * len(chunk))}) ORDER BY run_id, round",
            chunk,
        )
        for run_id, *values in map(tuple, rows):
            entry = dict(zip(EXPORTED, values))
            entry["hit"] = bool(entry["hit"])
            found[run_id].append(entry)
    return found
