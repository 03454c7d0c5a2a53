"""Where the stand-in host keeps what a real host would store or send.

The data folder holds an SQLite database (balance series and run records), an
"outbox" folder of .eml files (the mail reports, never sent anywhere) and a
"charts" folder of PNG balance charts.
"""
from __future__ import annotations

import contextlib
import datetime
import email.message
import email.parser
import email.policy
import email.utils
import json
import numbers
import os
import re
import sqlite3
from pathlib import Path

DATA_DIR_ENV = "VELMORA_DATA_DIR"
DEFAULT_DATA_DIR_NAME = "sim-data"
DATABASE_NAME = "velmora.sqlite3"
RECORD_FIELDS = ("date", "casino", "strategy", "base_unit", "initial_balance", "goal",
                 "balance", "result", "total_time")

_SCHEMA = f"""
CREATE TABLE IF NOT EXISTS balances (
    id INTEGER PRIMARY KEY, saved_at TEXT NOT NULL, series TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS runs (
    id INTEGER PRIMARY KEY, saved_at TEXT NOT NULL, {", ".join(RECORD_FIELDS)});
"""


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


@contextlib.contextmanager
def _database(folder: Path):
    folder.mkdir(parents=True, exist_ok=True)
    with contextlib.closing(sqlite3.connect(folder / DATABASE_NAME)) as db:
        with db:  # one transaction: committed on success, rolled back on error
            db.executescript(_SCHEMA)
            yield db


def _plain_number(value, what: str):
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{what} must hold numbers, found {value!r}")
    return int(value) if isinstance(value, numbers.Integral) else float(value)


def _sql_value(value):
    if value is None or isinstance(value, (str, int, float)):
        return value
    return str(value)


def store_series(folder: Path, series) -> None:
    if not isinstance(series, (list, tuple)):
        raise TypeError(f"save_balance expects a list, not {type(series).__name__}")
    values = [_plain_number(v, "save_balance's list") for v in series]
    with _database(folder) as db:
        db.execute("INSERT INTO balances (saved_at, series) VALUES (?, ?)", (_now(), json.dumps(values)))


def store_record(folder: Path, record) -> None:
    if not isinstance(record, (list, tuple)):
        raise TypeError(f"save_data expects a list, not {type(record).__name__}")
    if len(record) != len(RECORD_FIELDS):
        raise ValueError(
            f"save_data expects {len(RECORD_FIELDS)} values ({', '.join(RECORD_FIELDS)}), got {len(record)}")
    with _database(folder) as db:
        db.execute(
            f"INSERT INTO runs (saved_at, {', '.join(RECORD_FIELDS)}) VALUES (?{', ?' * len(RECORD_FIELDS)})",
            (_now(), *map(_sql_value, record)))


def read_series(folder: Path) -> list[list]:
    if not (folder / DATABASE_NAME).exists():
        return []
    with _database(folder) as db:
        return [json.loads(row[0]) for row in db.execute("SELECT series FROM balances ORDER BY id")]


def read_records(folder: Path) -> list[dict]:
    if not (folder / DATABASE_NAME).exists():
        return []
    with _database(folder) as db:
        rows = db.execute(f"SELECT {', '.join(RECORD_FIELDS)} FROM runs ORDER BY id")
        return [dict(zip(RECORD_FIELDS, row)) for row in rows]


def _check_address(address, what: str) -> str:
    if not isinstance(address, str):
        raise TypeError(f"{what} must be a string, not {type(address).__name__}")
    _, parsed = email.utils.parseaddr(address)
    if "@" not in parsed or parsed.startswith("@") or parsed.endswith("@"):
        raise ValueError(f"{what} {address!r} is not a mail address")
    return address


def write_report(folder: Path, *, casino, table, to_addr, result, currency, base_unit,
                 initial_balance, balance, goal, total_time, strategy_name, from_addr) -> Path:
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
    message.set_content("".join(f"{label}: {value}\n" for label, value in lines))

    outbox = folder / "outbox"
    outbox.mkdir(parents=True, exist_ok=True)
    # The running number first, so that name order is the order of writing.
    stem = datetime.datetime.now().strftime("%Y%m%d-%H%M%S") + "-" + re.sub(r"\W+", "_", str(strategy_name))
    number = len(list(outbox.glob("*.eml"))) + 1
    while list(outbox.glob(f"{number:04d}-*.eml")):
        number += 1
    path = outbox / f"{number:04d}-{stem}.eml"
    path.write_bytes(message.as_bytes())
    return path


def list_outbox(folder: Path) -> list[Path]:
    return sorted((folder / "outbox").glob("*.eml"))


def read_message(path: Path) -> email.message.EmailMessage:
    return email.parser.BytesParser(policy=email.policy.default).parsebytes(Path(path).read_bytes())
