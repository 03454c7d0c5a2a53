"""The run journal: the tool's own record of every `play`, `analyse` and `optimise` it ran.

It is the table `sim_journal` in the stand-in's database (DATA/velmora.sqlite3),
beside the host's own tables, which keep only what the strategy hands the host
(`runs`: the nine fields of save_data; `balances`: the series of save_balance).
A journal row is made before the first host call (which is also the test that
the database can be written) and completed when the command ends, however it
ends. Its run id (`run_id`, never reused) is in the names of the run's chart
and mail files, and the row links them and the host's rows of this run:

    kind         "play", "analyse" or "optimise"
    outcome      "running"; then for play the strategy's word (Won, Lost,
                 Table Limit, Tied), for analyse and optimise "done"; or
                 "interrupted", "failed"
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
    details      JSON (analyse, optimise: its whole document, as --json writes it;
                 optimise's progression is the best one found)
    message      how a run that did not finish ended
    pid host process_started   the process that ran it, so that a row left
                 "running" by a process that died is told from a live one
                 (quindle_sim.records.liveness)

The rounds of a `play` run go to the round log beside it (quindle_sim.records.round_log), one
row each as the round settles. Every write is one transaction, in WAL mode,
waiting for other programs' locks as the stand-in's database is configured
(said once, bounded by --lock-timeout), so any number of processes can share
the folder. A folder made by an older tool gets the new columns and table at
its first write; `runs` reads the journal read-only (quindle_sim.records.journal_reader).
An end the journal cannot take waits in a pending file beside it (quindle_sim.records.pending).
"""

from __future__ import annotations

import contextlib
import datetime
import sqlite3
from pathlib import Path

from quindle_sim.console.guard import LockBusy, NotWritten, SettingError
from quindle_sim.records import pending, round_log
from quindle_sim.records.liveness import this_process

TABLE = "sim_journal"
COLUMNS = {
    "run_id": "INTEGER PRIMARY KEY AUTOINCREMENT",
    "kind": "TEXT NOT NULL",
    "outcome": "TEXT NOT NULL",
    "started_at": "TEXT NOT NULL",
    "ended_at": "TEXT",
    "casino": "TEXT",
    "table_name": "TEXT",
    "currency": "TEXT",
    "target": "TEXT",
    "wait": "INTEGER",
    "progression": "TEXT",
    "base_unit": "NUMERIC",
    "balance": "NUMERIC",
    "goal": "NUMERIC",
    "max_loss": "NUMERIC",
    "table_limit": "NUMERIC",
    "chips": "TEXT",
    "seed": "INTEGER",
    "speed": "TEXT",
    "timing": "TEXT",
    "form": "TEXT",
    "rounds": "INTEGER",
    "final_balance": "NUMERIC",
    "table_balance": "NUMERIC",
    "total_time": "TEXT",
    "table_seconds": "REAL",
    "record_id": "INTEGER",
    "spins_id": "INTEGER",
    "balances_id": "INTEGER",
    "spins": "TEXT",
    "balances": "TEXT",
    "chart": "TEXT",
    "mail": "TEXT",
    "details": "TEXT",
    "message": "TEXT",
    "pid": "INTEGER",
    "host": "TEXT",
    "process_started": "TEXT",
}
SETTING_COLUMNS = [
    "casino",
    "table_name",
    "currency",
    "target",
    "wait",
    "progression",
    "base_unit",
    "balance",
    "goal",
    "max_loss",
    "table_limit",
    "chips",
    "seed",
]


def now() -> str:
    return datetime.datetime.now().astimezone().isoformat(timespec="seconds")


class Journal:
    """The journal of one data folder, written by one command; close() at the end."""

    def __init__(self, data_dir: Path, named_by: str = "the data folder"):
        self.data_dir = Path(data_dir)
        self.named_by = named_by  # how the folder was chosen, for a refusal
        self.path = self.data_dir / "velmora.sqlite3"
        self._stack = None
        self._db = None

    def _connection(self):
        # One connection for the command: a round's commit is one transaction, not a reopening.
        if self._db is None:
            import Velmora

            stack = contextlib.ExitStack()
            try:
                db = stack.enter_context(Velmora.open_database(self.data_dir))
                self._ensure_tables(db)
            except BaseException:
                stack.close()
                raise
            self._stack, self._db = stack, db
        return self._db

    def close(self) -> None:
        if self._stack is not None:
            stack, self._stack, self._db = self._stack, None, None
            with contextlib.suppress(sqlite3.Error):
                stack.close()

    def _write(self, statement: str, values=()):
        import Velmora

        db = self._connection()
        with Velmora.database_transaction(db):
            return db.execute(statement, values).lastrowid

    @staticmethod
    def _ensure_tables(db) -> None:
        columns = ", ".join(f"{name} {kind}" for name, kind in COLUMNS.items())
        db.patiently(lambda: db.execute(f"CREATE TABLE IF NOT EXISTS {TABLE} ({columns})"))
        present = {
            row[1]
            for row in db.patiently(lambda: db.execute(f"PRAGMA table_info({TABLE})").fetchall())
        }
        for name, kind in COLUMNS.items():  # a folder from an older tool gets the new columns
            if name not in present:
                try:
                    db.patiently(
                        lambda: db.execute(
                            f"ALTER TABLE {TABLE} ADD COLUMN {name} {kind.split(' PRIMARY')[0]}"
                        )
                    )
                except sqlite3.OperationalError as error:
                    if "duplicate column" not in str(error):  # another process was first
                        raise
        for statement in round_log.schema():
            db.patiently(lambda: db.execute(statement))

    def start(self, kind: str, fields: dict) -> int:
        """A new row with outcome "running"; returns its run id. A database that
        cannot be written is refused as a setting of the data folder, one that stays
        locked with LockBusy: nothing is recorded."""
        import Velmora

        fields = {
            "kind": kind,
            "outcome": "running",
            "started_at": now(),
            **this_process(),
            **fields,
        }
        names = list(fields)
        self._check(names)
        try:
            return self._write(
                f"INSERT INTO {TABLE} ({', '.join(names)}) VALUES ({', '.join('?' * len(names))})",
                [fields[n] for n in names],
            )
        except sqlite3.Error as error:
            self.close()
            if isinstance(error, Velmora.LockTimeout):
                raise LockBusy(f"cannot write the database {self.path}: {error}") from None
            raise SettingError(
                self.named_by, f"cannot write the database {self.path}: {error}"
            ) from None

    def finish(self, run_id: int, fields: dict) -> None:
        """Completes the row (sqlite3.Error when it cannot be written)."""
        fields = {"ended_at": now(), **fields}
        self.update(run_id, fields)

    def finish_or_keep(self, run_id: int, fields: dict, *, ended: bool = True) -> str | None:
        """Completes the row (only updates it, with `ended` false); where the journal
        cannot take it, the fields wait in a pending file (quindle_sim.records.pending). None
        when the journal took them, else what happened, in words."""
        if ended:
            fields = {"ended_at": now(), **fields}
        try:
            self.update(run_id, fields)
            return None
        except (sqlite3.Error, OSError) as error:
            failed = f"could not be recorded in the journal {self.path} ({error})"
        try:
            kept = pending.keep(self.data_dir, run_id, fields)
        except NotWritten as not_kept:
            return f"{failed}, nor kept in {not_kept.path} ({not_kept.reason})"
        return f"{failed}; it waits in {kept} until the next command takes it in"

    def merge_pending(self) -> list[str]:
        """Takes the pending ends of earlier commands into their rows; says which."""
        merged = []
        for run_id, (fields, path) in pending.read_all(self.data_dir).items():
            try:
                self.update(run_id, fields)
            except KeyError:  # not a journal's fields: left where it is
                continue
            except (sqlite3.Error, OSError):  # the journal cannot take it now: left for later
                break
            pending.forget(path)
            reached = ", ".join(
                f"{name.replace('_', ' ')} {fields[name]}"
                for name in ("outcome", "rounds", "final_balance")
                if name in fields
            )
            merged.append(
                f"the journal took in the end of run {run_id} "
                f"({reached or 'its chart and mail'}) from {path}"
            )
        return merged

    def update(self, run_id: int, fields: dict) -> None:
        self._check(fields)
        assignments = ", ".join(f"{name} = ?" for name in fields)
        self._write(
            f"UPDATE {TABLE} SET {assignments} WHERE run_id = ?", [*fields.values(), run_id]
        )

    def record_round(self, run_id: int, fields: dict) -> None:
        """One settled round of the run, committed at once."""
        statement, values = round_log.insert_statement(
            {"run_id": run_id, "recorded_at": now(), **fields}
        )
        self._write(statement, values)

    def forget(self, run_id: int) -> None:
        """Drops the row of a run that never placed anything (no form came)."""
        self._write(f"DELETE FROM {round_log.TABLE} WHERE run_id = ?", (run_id,))
        self._write(f"DELETE FROM {TABLE} WHERE run_id = ?", (run_id,))

    @staticmethod
    def _check(names) -> None:
        unknown = set(names) - set(COLUMNS)
        if unknown:
            raise KeyError(f"no journal column {sorted(unknown)}")
