"""Reading the run journal for `runs`: read-only, so that listing never changes,
makes or migrates anything, and a file that is no usable database is refused
with one line instead of being worked on.

A row left "running" by a process that has ended (quindle_sim.records.liveness) is read as
"abandoned", with its rounds, booked balance and table balance taken from the
round log up to its last round (the rounds unknown for a tool that kept no round
log). What a process could not write is read with the row: its end waiting in a
pending file (quindle_sim.records.pending), and the chart and mail files it wrote but did
not link (quindle_sim.records.run_files).
"""

from __future__ import annotations

import json
import os
import sqlite3
from pathlib import Path

from quindle_sim.console.guard import LockBusy, SettingError
from quindle_sim.records import pending, round_log, run_files
from quindle_sim.records.journal import COLUMNS, TABLE
from quindle_sim.records.liveness import process_gone

ABANDONED = "abandoned"


class JournalReader:
    def __init__(self, data_dir: Path, named_by: str):
        self.data_dir, self.named_by = Path(data_dir), named_by
        self.path = self.data_dir / "velmora.sqlite3"

    def exists(self) -> bool:
        return self.path.exists() or self.path.is_symlink()

    def _refuse(self, problem: str):
        raise SettingError(self.named_by, f"cannot read the run journal {self.path}: {problem}")

    def read(self, where: dict) -> tuple[list[dict], dict[int, list[dict]], dict[int, tuple]]:
        """Rows newest first whose columns equal `where` (the outcome as shown),
        the round log of each and the host's series of each (spins, balances)."""
        try:
            if not self.exists():
                return [], {}, {}
            if self.path.is_dir():
                self._refuse("it is a folder, not a database file")
        except OSError as error:  # a folder that may not be looked into
            self._refuse(error.strerror or str(error))
        import Velmora

        try:
            with Velmora.open_database(self.data_dir, read_only=True) as db:
                return self._read(db, where)
        except Velmora.LockTimeout as error:
            raise LockBusy(f"cannot read the run journal {self.path}: {error}") from None
        except sqlite3.Error as error:
            self._refuse(self._why(error))
        except OSError as error:
            self._refuse(error.strerror or str(error))

    def _why(self, error: sqlite3.Error) -> str:
        if "not a database" in str(error):
            return f"{error} (it is no SQLite database, or a damaged one)"
        if not os.access(self.data_dir, os.W_OK) or _read_only_mount(self.data_dir):
            return (
                f"{error} (its folder cannot be written, and SQLite makes companion files "
                f"beside a WAL database to read it)"
            )
        return str(error)

    def _read(self, db, where):
        db.row_factory = sqlite3.Row
        db.execute("BEGIN")  # one snapshot: the lock, once had, is kept until the end
        check = db.patiently(lambda: db.execute("PRAGMA quick_check").fetchall())
        if [tuple(row) for row in check] != [("ok",)]:
            first = " ".join(str(check[0][0]).split())  # SQLite's report spans lines
            self._refuse(f"it fails SQLite's quick check ({first[:160]})")
        if not db.execute(
            "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", (TABLE,)
        ).fetchone():
            return [], {}, {}
        present = {row[1] for row in db.execute(f"PRAGMA table_info({TABLE})")}
        where = dict(where)
        outcome = where.pop("outcome", None)
        unknown = set(where) - present
        if unknown:  # an older journal without that column holds no matching run
            return [], {}, {}
        clause = " AND ".join(f"{name} = ?" for name in where)
        rows = [
            dict(row)
            for row in db.execute(
                f"SELECT * FROM {TABLE}"
                + (f" WHERE {clause}" if clause else "")
                + " ORDER BY run_id DESC",
                list(where.values()),
            )
        ]
        logs = round_log.read(db, [row["run_id"] for row in rows])
        waiting = pending.read_all(self.data_dir)
        files = run_files.files_by_run(self.data_dir)
        for row in rows:
            if row["run_id"] in waiting:  # the end its process could not write here
                row.update(
                    (name, value)
                    for name, value in waiting[row["run_id"]][0].items()
                    if name in COLUMNS
                )
            if row["outcome"] == "running" and process_gone(row):
                self._abandoned(row, logs[row["run_id"]])
            if row.get("kind") == "play":  # files its process wrote but did not link
                started = str(row.get("started_at") or "")[:19]
                for column, (written, path) in files.get(row["run_id"], {}).items():
                    if row.get(column) is None and written >= started:
                        row[column] = path
        if outcome is not None:
            rows = [row for row in rows if row["outcome"] == outcome]
        return rows, logs, self._host_series(db, rows)

    @staticmethod
    def _abandoned(row: dict, rounds: list[dict]) -> None:
        row["outcome"] = ABANDONED
        row["message"] = row.get("message") or "the process ended before it recorded the end"
        if row.get("kind") != "play":  # an analysis or a search plays no rounds
            return
        # A tool that kept no process id kept no round log either: its count is unknown.
        row["rounds"] = len(rounds) if rounds or row.get("pid") is not None else None
        if rounds:
            row["final_balance"], row["table_balance"] = (
                rounds[-1]["balance"],
                rounds[-1]["table_balance"],
            )

    @staticmethod
    def _host_series(db, rows) -> dict[int, tuple]:
        ids = [
            row[name]
            for row in rows
            for name in ("spins_id", "balances_id")
            if row.get(name) is not None
        ]
        if (
            not ids
            or not db.execute(
                "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'balances'"
            ).fetchone()
        ):
            return {}
        found = {}
        for start in range(0, len(ids), 500):
            chunk = ids[start : start + 500]
            found.update(
                tuple(pair)
                for pair in db.execute(
                    f"SELECT id, series FROM balances WHERE id IN ({', '.join('?' * len(chunk))})",
                    chunk,
                )
            )
        return {
            row["run_id"]: (
                json.loads(found.get(row["spins_id"], "[]")),
                json.loads(found.get(row["balances_id"], "[]")),
            )
            for row in rows
            if row.get("spins_id") is not None
        }


def _read_only_mount(folder: Path) -> bool:
    try:
        return bool(os.statvfs(folder).f_flag & os.ST_RDONLY)
    except (AttributeError, OSError):  # no statvfs on Windows
        return False
