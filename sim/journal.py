"""The run journal: the tool's own record of every `play` (and `analyse`) it ran.

It is the table `sim_journal` in the stand-in's database (DATA/velmora.sqlite3),
beside the host's own tables, which keep only what the strategy hands the host
(`runs`: the nine fields of save_data; `balances`: the series of save_balance).
A journal row is made before the first host call (which is also the test that
the database can be written) and completed when the command ends, however it
ends. Its run id (`run_id`, never reused) is in the names of the run's chart
and mail files, and the row links them and the host's rows of this run:

    kind         "play" or "analyse"
    outcome      "running"; then for play the strategy's word (Won, Lost,
                 Table Limit, Tied), for analyse "done"; or "interrupted", "failed"
    started_at / ended_at   local time, ISO 8601 with the UTC offset
    casino table_name currency target wait progression base_unit balance goal
    max_loss table_limit chips seed speed timing form      the settings played
    rounds final_balance table_balance      rounds settled; the balance the
                 strategy booked, and the table's, at the end
    total_time   the run's duration as the strategy gave it (simulated time)
    table_seconds   the same in seconds of simulated time
    record_id spins_id balances_id   the host's rows of this run
    spins balances   JSON series, for a run that ended before the host saved its own
    chart mail   paths of the files of this run (analyse: the --charts folder)
    details      JSON (analyse: its whole document, as --json writes it)
    message      how a run that did not finish ended

Every write is one transaction on a connection with a busy timeout, in WAL
mode, so any number of processes can share the folder.
"""
from __future__ import annotations

import datetime
import json
import sqlite3
from pathlib import Path

from sim.guard import SettingError

TABLE = "sim_journal"
COLUMNS = {
    "run_id": "INTEGER PRIMARY KEY AUTOINCREMENT",
    "kind": "TEXT NOT NULL", "outcome": "TEXT NOT NULL",
    "started_at": "TEXT NOT NULL", "ended_at": "TEXT",
    "casino": "TEXT", "table_name": "TEXT", "currency": "TEXT",
    "target": "TEXT", "wait": "INTEGER", "progression": "TEXT",
    "base_unit": "NUMERIC", "balance": "NUMERIC", "goal": "NUMERIC", "max_loss": "NUMERIC",
    "table_limit": "NUMERIC", "chips": "TEXT", "seed": "INTEGER", "speed": "TEXT",
    "timing": "TEXT", "form": "TEXT",
    "rounds": "INTEGER", "final_balance": "NUMERIC", "table_balance": "NUMERIC",
    "total_time": "TEXT", "table_seconds": "REAL",
    "record_id": "INTEGER", "spins_id": "INTEGER", "balances_id": "INTEGER",
    "spins": "TEXT", "balances": "TEXT", "chart": "TEXT", "mail": "TEXT",
    "details": "TEXT", "message": "TEXT",
}
SETTING_COLUMNS = ["casino", "table_name", "currency", "target", "wait", "progression",
                   "base_unit", "balance", "goal", "max_loss", "table_limit", "chips", "seed"]


def now() -> str:
    return datetime.datetime.now().astimezone().isoformat(timespec="seconds")


def listed(values) -> str:
    return ",".join(str(v) for v in values)


class Journal:
    """The journal of one data folder."""

    def __init__(self, data_dir: Path, named_by: str = "the data folder"):
        self.data_dir = Path(data_dir)
        self.named_by = named_by  # how the folder was chosen, for a refusal
        self.path = self.data_dir / "velmora.sqlite3"

    def _connect(self):
        import Velmora
        return Velmora.open_database(self.data_dir)

    def _write(self, statement: str, values=()):
        import Velmora
        with self._connect() as db:
            self._ensure_table(db)
            with Velmora.database_transaction(db):
                return db.execute(statement, values).lastrowid

    @staticmethod
    def _ensure_table(db) -> None:
        columns = ", ".join(f"{name} {kind}" for name, kind in COLUMNS.items())
        db.execute(f"CREATE TABLE IF NOT EXISTS {TABLE} ({columns})")
        present = {row[1] for row in db.execute(f"PRAGMA table_info({TABLE})")}
        for name, kind in COLUMNS.items():  # a folder from an older tool gets the new columns
            if name not in present:
                db.execute(f"ALTER TABLE {TABLE} ADD COLUMN {name} {kind.split(' PRIMARY')[0]}")

    def start(self, kind: str, fields: dict) -> int:
        """A new row with outcome "running"; returns its run id. A database that
        cannot be written is refused as a setting of the data folder."""
        fields = {"kind": kind, "outcome": "running", "started_at": now(), **fields}
        names = list(fields)
        self._check(names)
        try:
            return self._write(f"INSERT INTO {TABLE} ({', '.join(names)}) "
                               f"VALUES ({', '.join('?' * len(names))})", [fields[n] for n in names])
        except sqlite3.Error as error:
            raise SettingError(self.named_by,
                               f"cannot write the database {self.path}: {error}") from None

    def finish(self, run_id: int, fields: dict) -> None:
        fields = {"ended_at": now(), **fields}
        self._check(fields)
        assignments = ", ".join(f"{name} = ?" for name in fields)
        self._write(f"UPDATE {TABLE} SET {assignments} WHERE run_id = ?", [*fields.values(), run_id])

    def forget(self, run_id: int) -> None:
        """Drops the row of a run that never placed anything (no form came)."""
        self._write(f"DELETE FROM {TABLE} WHERE run_id = ?", (run_id,))

    @staticmethod
    def _check(names) -> None:
        unknown = set(names) - set(COLUMNS)
        if unknown:
            raise KeyError(f"no journal column {sorted(unknown)}")

    def rows(self, where: dict | None = None, limit: int | None = None) -> list[dict]:
        """Rows newest first; `where` maps column names to the values they must equal."""
        if not self.path.exists():
            return []
        where = where or {}
        self._check(where)
        clause = " AND ".join(f"{name} = ?" for name in where)
        sql = f"SELECT * FROM {TABLE}" + (f" WHERE {clause}" if clause else "") + " ORDER BY run_id DESC"
        if limit is not None:
            sql += f" LIMIT {int(limit)}"
        with self._connect() as db:
            self._ensure_table(db)
            db.row_factory = sqlite3.Row
            return [dict(row) for row in db.execute(sql, list(where.values()))]

    def series(self, row: dict) -> tuple[list, list]:
        """The spins and balances of a run: the host's rows, else the journal's own."""
        if row.get("spins_id") is not None and row.get("balances_id") is not None:
            with self._connect() as db:
                found = dict(db.execute("SELECT id, series FROM balances WHERE id IN (?, ?)",
                                        (row["spins_id"], row["balances_id"])).fetchall())
            return (json.loads(found.get(row["spins_id"], "[]")),
                    json.loads(found.get(row["balances_id"], "[]")))
        return json.loads(row.get("spins") or "[]"), json.loads(row.get("balances") or "[]")
