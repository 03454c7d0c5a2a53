"""Where the stand-in host keeps what a real host would store or send.

The data folder holds an SQLite database (balance series and run records), an
"outbox" folder of .eml files (the mail reports, never sent anywhere) and a
"charts" folder of PNG balance charts.

Any number of processes may share one data folder: the database runs in WAL
mode, every write is one transaction that waits (busy timeout) for the others,
and every file is created under a name no other writer can take (the time to
the microsecond, the run or process, and exclusive creation).
"""
from __future__ import annotations

import contextlib
import datetime
import email.message
import email.parser
import email.policy
import email.utils
import itertools
import json
import numbers
import os
import re
import sqlite3
import time
from pathlib import Path

DATA_DIR_ENV = "VELMORA_DATA_DIR"
DEFAULT_DATA_DIR_NAME = "sim-data"
DATABASE_NAME = "velmora.sqlite3"
BUSY_TIMEOUT_SECONDS = 60
RECORD_FIELDS = ("date", "casino", "strategy", "base_unit", "initial_balance", "goal",
                 "balance", "result", "total_time")

_SCHEMA = f"""
CREATE TABLE IF NOT EXISTS balances (
    id INTEGER PRIMARY KEY, saved_at TEXT NOT NULL, series TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS runs (
    id INTEGER PRIMARY KEY, saved_at TEXT NOT NULL, {", ".join(RECORD_FIELDS)});
"""

_file_numbers = itertools.count(1)  # orders the files of one process written in one tick


def resolve_data_dir(configured) -> Path:
    """The configured folder, else $VELMORA_DATA_DIR, else ./sim-data (at the time of use)."""
    if configured is not None:
        return Path(configured)
    from_env = os.environ.get(DATA_DIR_ENV)
    if from_env:
        return Path(from_env)
    return Path.cwd() / DEFAULT_DATA_DIR_NAME


def _now() -> str:
    return datetime.datetime.now().isoformat(timespec="seconds")


def _use_wal(db: sqlite3.Connection) -> None:
    # The switch needs a moment alone with the file; once made it stays with it.
    for _ in range(50):
        try:
            if db.execute("PRAGMA journal_mode=WAL").fetchone()[0].lower() == "wal":
                return
        except sqlite3.OperationalError:
            pass
        time.sleep(0.05)
    # Still the rollback journal: slower for readers, as safe for writers.


@contextlib.contextmanager
def connect(folder: Path):
    """A connection to the folder's database, made with its tables, in autocommit
    mode: group writes with transaction()."""
    folder.mkdir(parents=True, exist_ok=True)
    db = sqlite3.connect(folder / DATABASE_NAME, timeout=BUSY_TIMEOUT_SECONDS,
                         isolation_level=None)
    try:
        db.execute(f"PRAGMA busy_timeout = {BUSY_TIMEOUT_SECONDS * 1000}")
        _use_wal(db)
        for statement in _statements(_SCHEMA):  # each waits its turn; a no-op once made
            db.execute(statement)
        yield db
    finally:
        db.close()


def _statements(script: str) -> list[str]:
    return [s.strip() for s in script.split(";") if s.strip()]


@contextlib.contextmanager
def transaction(db: sqlite3.Connection):
    """One write transaction, taken at once so it never has to upgrade a read
    lock (which could fail at once instead of waiting); rolled back on error."""
    db.execute("BEGIN IMMEDIATE")
    try:
        yield db
    except BaseException:
        db.execute("ROLLBACK")
        raise
    db.execute("COMMIT")


def _plain_number(value, what: str):
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{what} must hold numbers, found {value!r}")
    return int(value) if isinstance(value, numbers.Integral) else float(value)


def _sql_value(value):
    if value is None or isinstance(value, (str, int, float)):
        return value
    return str(value)


def store_series(folder: Path, series) -> int:
    """Stores one series and returns its row id."""
    if not isinstance(series, (list, tuple)):
        raise TypeError(f"save_balance expects a list, not {type(series).__name__}")
    values = [_plain_number(v, "save_balance's list") for v in series]
    with connect(folder) as db, transaction(db):
        cursor = db.execute("INSERT INTO balances (saved_at, series) VALUES (?, ?)",
                            (_now(), json.dumps(values)))
        return cursor.lastrowid


def store_record(folder: Path, record) -> int:
    """Stores one nine-field run record and returns its row id."""
    if not isinstance(record, (list, tuple)):
        raise TypeError(f"save_data expects a list, not {type(record).__name__}")
    if len(record) != len(RECORD_FIELDS):
        raise ValueError(
            f"save_data expects {len(RECORD_FIELDS)} values ({', '.join(RECORD_FIELDS)}), got {len(record)}")
    with connect(folder) as db, transaction(db):
        cursor = db.execute(
            f"INSERT INTO runs (saved_at, {', '.join(RECORD_FIELDS)}) VALUES (?{', ?' * len(RECORD_FIELDS)})",
            (_now(), *map(_sql_value, record)))
        return cursor.lastrowid


def read_series(folder: Path, row_id=None) -> list[list]:
    """Every stored series, oldest first, or only the one with this row id."""
    if not (folder / DATABASE_NAME).exists():
        return []
    where, params = ("WHERE id = ?", (row_id,)) if row_id is not None else ("", ())
    with connect(folder) as db:
        rows = db.execute(f"SELECT series FROM balances {where} ORDER BY id", params)
        return [json.loads(row[0]) for row in rows]


def read_records(folder: Path, row_id=None) -> list[dict]:
    """Every stored record, oldest first, or only the one with this row id."""
    if not (folder / DATABASE_NAME).exists():
        return []
    where, params = ("WHERE id = ?", (row_id,)) if row_id is not None else ("", ())
    with connect(folder) as db:
        rows = db.execute(f"SELECT {', '.join(RECORD_FIELDS)} FROM runs {where} ORDER BY id", params)
        return [dict(zip(RECORD_FIELDS, row)) for row in rows]


def _safe_name(text) -> str:
    return re.sub(r"\W+", "_", str(text)).strip("_") or "_"


def create_file(folder: Path, label, suffix: str, run_id=None):
    """Creates a new, empty file in folder and returns (path, open binary file).

    The name starts with the time to the microsecond, so that name order is the
    order of writing; then the run id (else this process and a running number)
    and the label. The file is created exclusively: a name already taken gets
    "~2", "~3", ... after its tag, which keeps the order.
    """
    folder.mkdir(parents=True, exist_ok=True)
    stamp = datetime.datetime.now().strftime("%Y%m%d-%H%M%S-%f")
    tag = f"run{_safe_name(run_id)}" if run_id is not None else f"p{os.getpid()}-{next(_file_numbers):04d}"
    for attempt in itertools.count(1):
        extra = "" if attempt == 1 else f"~{attempt}"
        path = folder / f"{stamp}-{tag}{extra}-{_safe_name(label)}{suffix}"
        try:
            return path, open(path, "xb")
        except FileExistsError:
            continue


def _check_address(address, what: str) -> str:
    if not isinstance(address, str):
        raise TypeError(f"{what} must be a string, not {type(address).__name__}")
    _, parsed = email.utils.parseaddr(address)
    if "@" not in parsed or parsed.startswith("@") or parsed.endswith("@"):
        raise ValueError(f"{what} {address!r} is not a mail address")
    return address


def check_address(address, what: str = "address") -> str:
    """The address, or ValueError/TypeError as send_email would raise them."""
    return _check_address(address, what)


def write_report(folder: Path, *, casino, table, to_addr, result, currency, base_unit,
                 initial_balance, balance, goal, total_time, strategy_name, from_addr,
                 run_id=None) -> Path:
    """Writes the run report as an .eml file into folder/outbox and returns its path."""
    message = email.message.EmailMessage()
    message["From"] = _check_address(from_addr, "from_addr")
    message["To"] = _check_address(to_addr, "to_addr")
    message["Date"] = email.utils.formatdate(localtime=True)
    message["Subject"] = f"{strategy_name} at {casino} / {table}: {result}"
    lines = [
        ("Casino", casino), ("Table", table), ("Strategy", strategy_name), ("Result", result),
        ("Currency", currency), ("Base unit", base_unit), ("Initial balance", initial_balance),
        ("Final balance", balance), ("Goal", goal), ("Duration", total_time),
    ]
    if run_id is not None:
        lines.append(("Run", run_id))
    message.set_content("".join(f"{label}: {value}\n" for label, value in lines))

    path, file = create_file(folder / "outbox", strategy_name, ".eml", run_id)
    with file:
        try:
            file.write(message.as_bytes())
        except BaseException:
            file.close()
            path.unlink(missing_ok=True)
            raise
    return path


def list_outbox(folder: Path) -> list[Path]:
    return sorted((folder / "outbox").glob("*.eml"))


def read_message(path: Path) -> email.message.EmailMessage:
    return email.parser.BytesParser(policy=email.policy.default).parsebytes(Path(path).read_bytes())
