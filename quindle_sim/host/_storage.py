"""Where the stand-in host keeps what a real host would store or send.

The data folder holds an SQLite database (balance series and run records), an
"outbox" folder of .eml files (the mail reports, never sent anywhere) and a
"charts" folder of PNG balance charts.

Any number of processes may share one data folder: the database runs in WAL
mode, every write is one transaction that waits for the others (see Patience:
said once after about a second, given up after a timeout), and every file is
written whole under a name no other writer can take (the time to the
microsecond, the run or process; written into a temporary file in the same
folder, then linked to its name exclusively), so a failed write leaves no
truncated or empty file.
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
LOCK_NOTICE_SECONDS = 1.0
WAL_SWITCH_SECONDS = 1.0
RECORD_FIELDS = (
    "date",
    "casino",
    "strategy",
    "base_unit",
    "initial_balance",
    "goal",
    "balance",
    "result",
    "total_time",
)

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


class LockTimeout(sqlite3.OperationalError):
    """Another connection held the database's lock for the whole timeout."""


def _is_lock(error: BaseException) -> bool:
    text = str(error).lower()
    return isinstance(error, sqlite3.OperationalError) and ("locked" in text or "busy" in text)


class Patience:
    """How long a statement waits for another connection's lock (`timeout`
    seconds) and whom it tells, once, after about a second (`notice(path,
    timeout)`, or nobody)."""

    def __init__(self, timeout: float = BUSY_TIMEOUT_SECONDS, notice=None):
        self.timeout, self.notice = float(timeout), notice

    def run(self, db: sqlite3.Connection, path, action):
        """action(), waited for in slices so that the wait can be said and bounded."""
        start = time.monotonic()
        told = False
        while True:
            left = self.timeout - (time.monotonic() - start)
            slice_ = max(0.0, min(left, LOCK_NOTICE_SECONDS))
            db.execute(f"PRAGMA busy_timeout = {int(slice_ * 1000)}")
            tried = time.monotonic()
            try:
                return action()
            except sqlite3.OperationalError as error:
                if not _is_lock(error):
                    raise
                now = time.monotonic()
                if now - start >= self.timeout:
                    raise LockTimeout(
                        f"the database {path} stayed locked by another program "
                        f"for {self.timeout:g} s"
                    ) from None
                if now - tried < 0.01:  # refused at once (no busy wait): do not spin
                    time.sleep(min(0.05, max(0.0, left)))
                if not told and now - start >= LOCK_NOTICE_SECONDS * 0.9:
                    told = True
                    if self.notice is not None:
                        self.notice(path, self.timeout)


DEFAULT_PATIENCE = Patience()


def _use_wal(db: sqlite3.Connection) -> None:
    # The switch needs a moment alone with the file; once made it stays with it.
    # Where it cannot be had soon, the rollback journal stays: slower for
    # readers, as safe for writers.
    db.execute("PRAGMA busy_timeout = 50")
    deadline = time.monotonic() + WAL_SWITCH_SECONDS
    while time.monotonic() < deadline:
        try:
            if db.execute("PRAGMA journal_mode=WAL").fetchone()[0].lower() == "wal":
                return
        except sqlite3.OperationalError:
            pass
        time.sleep(0.05)


@contextlib.contextmanager
def connect(folder: Path, patience: Patience = DEFAULT_PATIENCE):
    """A connection to the folder's database, made with its tables, in autocommit
    mode: group writes with transaction(). Its statements wait for other
    connections' locks as `patience` says (db.patiently(action))."""
    folder.mkdir(parents=True, exist_ok=True)
    path = folder / DATABASE_NAME
    db = _Connection(path, patience)
    try:
        _use_wal(db)
        for statement in _statements(_SCHEMA):  # each waits its turn; a no-op once made
            db.patiently(lambda: db.execute(statement))
        yield db
    finally:
        db.close()


@contextlib.contextmanager
def connect_read_only(path: Path, patience: Patience = DEFAULT_PATIENCE):
    """A read-only connection to an existing database file; nothing is made."""
    db = _Connection(f"{Path(path).absolute().as_uri()}?mode=ro", patience, uri=True, shown=path)
    try:
        yield db
    finally:
        db.close()


class _Connection(sqlite3.Connection):
    def __init__(self, database, patience: Patience, *, uri=False, shown=None):
        super().__init__(database, timeout=0, isolation_level=None, uri=uri)
        self.patience, self.shown = patience, shown or database

    def patiently(self, action):
        return self.patience.run(self, self.shown, action)


def _statements(script: str) -> list[str]:
    return [s.strip() for s in script.split(";") if s.strip()]


@contextlib.contextmanager
def transaction(db: sqlite3.Connection):
    """One write transaction, taken at once so it never has to upgrade a read
    lock (which could fail at once instead of waiting); rolled back on error."""
    patiently = getattr(db, "patiently", lambda action: action())
    patiently(lambda: db.execute("BEGIN IMMEDIATE"))
    try:
        yield db
    except BaseException:
        if db.in_transaction:
            db.execute("ROLLBACK")
        raise
    try:
        # In rollback-journal mode a commit waits for readers; it may be tried again.
        patiently(lambda: db.execute("COMMIT"))
    except BaseException:
        if db.in_transaction:
            db.execute("ROLLBACK")
        raise


def _plain_number(value, what: str):
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{what} must hold numbers, found {value!r}")
    return int(value) if isinstance(value, numbers.Integral) else float(value)


def _sql_value(value):
    if value is None or isinstance(value, (str, int, float)):
        return value
    return str(value)


def store_series(folder: Path, series, patience: Patience = DEFAULT_PATIENCE) -> int:
    """Stores one series and returns its row id."""
    if not isinstance(series, (list, tuple)):
        raise TypeError(f"save_balance expects a list, not {type(series).__name__}")
    values = [_plain_number(v, "save_balance's list") for v in series]
    with connect(folder, patience) as db, transaction(db):
        cursor = db.execute(
            "INSERT INTO balances (saved_at, series) VALUES (?, ?)", (_now(), json.dumps(values))
        )
        return cursor.lastrowid


def store_record(folder: Path, record, patience: Patience = DEFAULT_PATIENCE) -> int:
    """Stores one nine-field run record and returns its row id."""
    if not isinstance(record, (list, tuple)):
        raise TypeError(f"save_data expects a list, not {type(record).__name__}")
    if len(record) != len(RECORD_FIELDS):
        raise ValueError(
            f"save_data expects {len(RECORD_FIELDS)} values ({', '.join(RECORD_FIELDS)}), got {len(record)}"
        )
    with connect(folder, patience) as db, transaction(db):
        cursor = db.execute(
            f"INSERT INTO runs (saved_at, {', '.join(RECORD_FIELDS)}) VALUES (?{', ?' * len(RECORD_FIELDS)})",
            (_now(), *map(_sql_value, record)),
        )
        return cursor.lastrowid


def read_series(folder: Path, row_id=None, patience: Patience = DEFAULT_PATIENCE) -> list[list]:
    """Every stored series, oldest first, or only the one with this row id."""
    rows = _select(folder, "series", "balances", row_id, patience)
    return [json.loads(row[0]) for row in rows]


def read_records(folder: Path, row_id=None, patience: Patience = DEFAULT_PATIENCE) -> list[dict]:
    """Every stored record, oldest first, or only the one with this row id."""
    rows = _select(folder, ", ".join(RECORD_FIELDS), "runs", row_id, patience)
    return [dict(zip(RECORD_FIELDS, row)) for row in rows]


def _select(folder: Path, columns: str, table: str, row_id, patience: Patience) -> list:
    """The rows of one of our own tables (columns and table are ours, never a caller's
    text); no database yet is no rows, not a new empty file."""
    if not (folder / DATABASE_NAME).exists():
        return []
    where, params = ("WHERE id = ?", (row_id,)) if row_id is not None else ("", ())
    with connect(folder, patience) as db:
        return db.patiently(
            lambda: db.execute(
                f"SELECT {columns} FROM {table} {where} ORDER BY id", params
            ).fetchall()
        )


def _safe_name(text) -> str:
    return re.sub(r"\W+", "_", str(text)).strip("_") or "_"


def _exclusive_publish(temporary: Path, path: Path) -> None:
    """Gives the written file its name, failing when the name is taken."""
    if os.name == "nt":
        os.rename(temporary, path)  # refuses an existing name on Windows
        return
    try:
        os.link(temporary, path)
    except FileExistsError:
        raise
    except OSError:  # a file system without hard links
        if path.exists():
            raise FileExistsError(path) from None
        os.rename(temporary, path)
        return
    os.unlink(temporary)


def write_new_file(folder: Path, label, suffix: str, write, run_id=None) -> Path:
    """Writes a new file in folder with write(binary file) and returns its path.

    The name starts with the time to the microsecond, so that name order is the
    order of writing; then the run id (else this process and a running number)
    and the label; a name already taken gets "~2", "~3", ... after its tag,
    which keeps the order. The content goes into a temporary file of the same
    folder first and gets the name only once written and closed: a failed
    write (a full disk, a file size limit, an error of close) leaves no file.
    """
    folder.mkdir(parents=True, exist_ok=True)
    stamp = datetime.datetime.now().strftime("%Y%m%d-%H%M%S-%f")
    tag = (
        f"run{_safe_name(run_id)}"
        if run_id is not None
        else f"p{os.getpid()}-{next(_file_numbers):04d}"
    )
    temporary = folder / f".{stamp}-{tag}-{os.getpid()}-{next(_file_numbers)}{suffix}.part"
    try:
        with open(temporary, "xb") as file:
            write(file)
        for attempt in itertools.count(1):
            extra = "" if attempt == 1 else f"~{attempt}"
            path = folder / f"{stamp}-{tag}{extra}-{_safe_name(label)}{suffix}"
            try:
                _exclusive_publish(temporary, path)
                return path
            except FileExistsError:
                continue
    finally:
        with contextlib.suppress(OSError):
            temporary.unlink(missing_ok=True)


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


def write_report(
    folder: Path,
    *,
    casino,
    table,
    to_addr,
    result,
    currency,
    base_unit,
    initial_balance,
    balance,
    goal,
    total_time,
    strategy_name,
    from_addr,
    run_id=None,
) -> Path:
    """Writes the run report as an .eml file into folder/outbox and returns its path."""
    message = email.message.EmailMessage()
    message["From"] = _check_address(from_addr, "from_addr")
    message["To"] = _check_address(to_addr, "to_addr")
    message["Date"] = email.utils.formatdate(localtime=True)
    message["Subject"] = f"{strategy_name} at {casino} / {table}: {result}"
    lines = [
        ("Casino", casino),
        ("Table", table),
        ("Strategy", strategy_name),
        ("Result", result),
        ("Currency", currency),
        ("Base unit", base_unit),
        ("Initial balance", initial_balance),
        ("Final balance", balance),
        ("Goal", goal),
        ("Duration", total_time),
    ]
    if run_id is not None:
        lines.append(("Run", run_id))
    message.set_content("".join(f"{label}: {value}\n" for label, value in lines))

    content = message.as_bytes()
    return write_new_file(
        folder / "outbox", strategy_name, ".eml", lambda file: file.write(content), run_id
    )


def list_outbox(folder: Path) -> list[Path]:
    return sorted((folder / "outbox").glob("*.eml"))


def read_message(path: Path) -> email.message.EmailMessage:
    return email.parser.BytesParser(policy=email.policy.default).parsebytes(Path(path).read_bytes())
