"""Stand-in for the host module Velmora: a simulated roulette table.

It answers the host operations that the strategy calls, with the arguments and
results that strategy relies on, so that live runs can be played and tested
without a casino site. Simulated, per (casino, table) key:

* a European wheel (0-36) of the table's own, seeded from the ``seed`` setting,
  and a history of results pre-filled with seeded spins;
* the betting window: ``can_I_bet`` opens it, ``bet_time_closed`` closes it,
  draws the spin, settles the chips on the table (a dozen or column returns 3x
  the chip, black 2x) and adds the result to the history;
* the pace of a real table's rounds on a scaled clock (setting ``clock``): each
  round a betting window, a spin and a result display (setting ``timing``, by
  default 15, 20 and 5 seconds of simulated time; see _clock). The pace never
  changes a number drawn or an outcome;
* chips: selection, placement on a dozen/column/black, undo, all moving integer
  cents on the table's own balance, within the table limits;
* what a screen reader sees: at "Stake_us" the screen shows only the latest
  result, so ``is_there_a_difference`` misses a repeated number, and a pass
  without a bet sees a new spin only on every N-th close (``stake_us_spin_every``);
* storage and mail: SQLite and .eml files in a data folder (see ``data_dir``),
  safe for any number of processes sharing it; save_balance and save_data
  return the row id they wrote, send_email the path of its mail (a real host
  returns nothing; the strategy ignores these results).

Not simulated: screen positions, sound, other players, the network (nothing is
ever sent). Time is simulated: give the strategy the same ``ScaledClock`` as
its ``time`` global, and its pauses and the table's rounds add up to the
duration of a real run.

Tests and the command-line tool drive it with ``configure``/``configure_table``
and ``reset``, inspect ``table(...)``, read the log of the latest calls ``calls``
and count every call with ``call_count``.
"""

from __future__ import annotations

import collections
import contextlib
import functools
import math
import numbers
from pathlib import Path

import _storage
from _clock import Pace, ScaledClock, Timing, check_clock, check_timing  # noqa: F401
from _table import (  # noqa: F401
    DOZEN_LIMIT_INDEX,
    EVEN_CHANCE_LIMIT_INDEX,
    Table,
    TableError,
    composer_for,
    to_cents,
)

DEFAULT_FROM_ADDR = "velmora-sim@localhost"
STAKE_US = "Stake_us"

CALL_LOG_LENGTH = 1000
"""How many of the latest calls `calls` keeps unless configure(call_log=...) says otherwise."""

calls: collections.deque = collections.deque(maxlen=CALL_LOG_LENGTH)
"""The latest host operations in call order, Plotvane's included, as (name, args,
kwargs): the last call_log of them (a setting, default CALL_LOG_LENGTH), their
arguments as passed (a list the caller changes later shows its contents of now).
With configure(call_log=None) every call since the reset, lists, tuples and
dicts among the arguments copied at call time. Plotvane's operations are named
"Plotvane", "Plotvane.update_graph", "Plotvane.keep_alive", "Plotvane.run"."""

call_counts: collections.Counter = collections.Counter()
"""Host operation name -> calls since the reset, whatever `calls` keeps."""

listeners: list = []
"""Callables fn(name, args, kwargs, result), called after each host operation
that returned (e.g. to show a run's progress)."""

_BY_CASINO = object()  # setting chosen per casino when the table is made

_TABLE_DEFAULTS = {
    "chips": (0.1, 0.5, 1, 2, 5, 10, 25, 100),
    "table_limit": 500,
    "balance": 1000,
    "light_polls": 0,
    "prefill": 20,
    "history": None,
    "upcoming": (),
    "can_bet_false": (),
    "closed_false": (),
    "spin_every": _BY_CASINO,
    "visible": _BY_CASINO,
    "timing": Timing(),
    "rounds_kept": 1000,
}
_GLOBAL_DEFAULTS = {
    "seed": None,
    "data_dir": None,
    "stake_us_spin_every": 2,
    "stake_us_visible": 1,
    "clock": None,
    "run_id": None,
    "chart_goal": None,
    "chart_floor": None,
    "chart_caption": None,
    "chart_currency": None,
    "lock_timeout": _storage.BUSY_TIMEOUT_SECONDS,
    "lock_notice": None,
    "call_log": CALL_LOG_LENGTH,
}

_settings: dict = {}
_tables: dict = {}
_reset_hooks: list = []
_default_clock: list = []  # the clock made at first use after a reset, when none is set
_saved_results: list = []  # the outcome words of the records save_data stored since the reset


# -- settings ----------------------------------------------------------------


def _count(name, value, minimum):
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}")
    if value < minimum:
        raise ValueError(f"{name} must be at least {minimum}, got {value}")
    return int(value)


def _spins(name, values):
    values = list(values)
    for v in values:
        if isinstance(v, bool) or not isinstance(v, numbers.Integral) or not 0 <= v <= 36:
            raise ValueError(f"{name} must hold numbers 0-36, found {v!r}")
    return [int(v) for v in values]


def _money(name, value, *, positive):
    cents = to_cents(value, name)
    if cents < 0 or (positive and cents == 0):
        raise ValueError(f"{name} must be {'above' if positive else 'at least'} 0, got {value!r}")
    return value


def _chips(values):
    values = list(values)
    if not values:
        raise ValueError("chips must not be empty")
    cents = [to_cents(_money("chip", v, positive=True), "chip") for v in values]
    if len(set(cents)) != len(cents):
        raise ValueError(f"chips must be distinct, got {values}")
    return tuple(values)


def _chart_level(name, value):
    if isinstance(value, bool) or not isinstance(value, numbers.Real) or not math.isfinite(value):
        raise ValueError(f"{name} must be a finite number, got {value!r}")
    return value


def _text(name, value):
    if not isinstance(value, str):
        raise TypeError(f"{name} must be a string, not {type(value).__name__}")
    return value


def _seconds(name, value):
    if (
        isinstance(value, bool)
        or not isinstance(value, numbers.Real)
        or not (math.isfinite(value) and value > 0)
    ):
        raise ValueError(f"{name} must be a finite number of seconds above 0, got {value!r}")
    return float(value)


def _callable(name, value):
    if not callable(value):
        raise TypeError(f"{name} must be callable, not {type(value).__name__}")
    return value


def _ordinals(name, values):
    return tuple(_count(f"{name} entry", v, 1) for v in values)


_CHECKS = {
    "seed": lambda v: v if v is None or isinstance(v, (int, str)) else _count("seed", v, 0),
    "data_dir": lambda v: v if v is None else Path(v),
    "chips": _chips,
    "table_limit": lambda v: _money("table_limit", v, positive=True),
    "balance": lambda v: _money("balance", v, positive=False),
    "light_polls": lambda v: _count("light_polls", v, 0),
    "prefill": lambda v: _count("prefill", v, 0),
    "history": lambda v: v if v is None else _spins("history", v),
    "upcoming": lambda v: _spins("upcoming", v),
    "can_bet_false": lambda v: _ordinals("can_bet_false", v),
    "closed_false": lambda v: _ordinals("closed_false", v),
    "spin_every": lambda v: _count("spin_every", v, 1),
    "visible": lambda v: v if v is None else _count("visible", v, 1),
    "stake_us_spin_every": lambda v: _count("stake_us_spin_every", v, 1),
    "stake_us_visible": lambda v: v if v is None else _count("stake_us_visible", v, 1),
    "timing": check_timing,
    "rounds_kept": lambda v: v if v is None else _count("rounds_kept", v, 0),
    "clock": lambda v: v if v is None else check_clock(v),
    "run_id": lambda v: v if v is None or isinstance(v, (int, str)) else _count("run_id", v, 0),
    "chart_goal": lambda v: v if v is None else _chart_level("chart_goal", v),
    "chart_floor": lambda v: v if v is None else _chart_level("chart_floor", v),
    "chart_caption": lambda v: v if v is None else _text("chart_caption", v),
    "chart_currency": lambda v: v if v is None else _text("chart_currency", v),
    "lock_timeout": lambda v: _seconds("lock_timeout", v),
    "lock_notice": lambda v: v if v is None else _callable("lock_notice", v),
    "call_log": lambda v: v if v is None else _count("call_log", v, 0),
}


def _checked(settings: dict, allowed) -> dict:
    unknown = sorted(set(settings) - set(allowed))
    if unknown:
        raise TypeError(
            f"unknown setting(s) {', '.join(unknown)}; known: {', '.join(sorted(allowed))}"
        )
    return {name: _CHECKS[name](value) for name, value in settings.items()}


def configure(**settings) -> None:
    """Changes settings; tables made from now on use them (tables already in play
    keep theirs: call reset() first, or configure_table()).

    Global: seed (None: fresh randomness; int or str: every table's wheel is
    seeded from it and the table's key), data_dir (folder for the database,
    outbox and charts; None: $VELMORA_DATA_DIR, else ./sim-data),
    stake_us_spin_every (default 2), stake_us_visible (default 1), clock (an
    object with time() and sleep() on which tables keep their pace; None: a
    ScaledClock(math.inf) made afresh after each reset, so nothing really waits),
    run_id (None, or a tag for the names of chart and mail files and the mail
    and chart texts), chart_goal / chart_floor (balances drawn as lines on the
    live chart: where a run stops as won, and its loss floor; None: no line),
    chart_caption / chart_currency (what the chart's title says of the plan,
    e.g. its target and progression, and the currency of its balance axis;
    None: not shown), lock_timeout (seconds a database statement waits for
    another program's lock before it fails with LockTimeout; default 60) and
    lock_notice (None, or fn(database path, timeout) called once per wait
    that lasts about a second), call_log (how many of the latest calls
    `calls` keeps, default CALL_LOG_LENGTH; None: every call, its arguments
    copied, for a test that reads a whole run's calls).
    Table defaults (also accepted by configure_table): chips (default
    0.1, 0.5, 1, 2, 5, 10, 25, 100), table_limit (dozen/column maximum, default
    500), balance (table's starting balance, default 1000), light_polls (number
    of True answers of is_light, default 0), prefill (seeded results in the
    history at start, default 20), history (the results at start, oldest first,
    instead of the pre-fill), upcoming (scripted next spins, then the seeded
    wheel), can_bet_false / closed_false (ordinals, counted from 1 per table, of
    the can_I_bet / bet_time_closed calls that answer False), spin_every (a close
    with no chips on the table draws a spin only every N-th time; default 1,
    stake_us_spin_every at "Stake_us"), visible (places the screen shows, None =
    the whole history; default None, stake_us_visible at "Stake_us"), timing
    (seconds of simulated time of the betting window, the spin and the result
    display: 3 numbers, default Timing() = 15, 20, 5), rounds_kept (how many
    of the latest spins the table's `rounds` holds, default 1000; None: all).
    """
    _settings.update(_checked(settings, _CHECKS))
    if "call_log" in settings:
        _keep_calls(_settings["call_log"])


def configure_table(casino, table, **settings):
    """Makes the table (casino, table) afresh from the current settings with
    these table settings on top (see configure), and returns it."""
    checked = _checked(settings, _TABLE_DEFAULTS)
    _tables[(casino, table)] = _make_table(casino, table, checked)
    return _tables[(casino, table)]


def settings() -> dict:
    """The current settings (global and table defaults)."""
    return {name: value for name, value in _settings.items() if value is not _BY_CASINO}


def table_defaults() -> dict:
    """What a new table has unless configure or configure_table say otherwise (a copy:
    the defaults stay as they are)."""
    return {name: value for name, value in _TABLE_DEFAULTS.items() if value is not _BY_CASINO}


def reset() -> None:
    """Back to a clean state: default settings, no tables, empty call log and
    counts, no listeners, no chart instances. Files already written stay."""
    _settings.clear()
    _settings.update(_GLOBAL_DEFAULTS)
    _settings.update(_TABLE_DEFAULTS)
    _tables.clear()
    _default_clock.clear()
    calls.clear()
    _keep_calls(_settings["call_log"])
    call_counts.clear()
    listeners.clear()
    _saved_results.clear()
    for hook in _reset_hooks:
        hook()


def _make_table(casino, table, overrides) -> Table:
    values = {name: _settings[name] for name in _TABLE_DEFAULTS}
    values.update(overrides)
    stake_us = casino == STAKE_US
    if values["spin_every"] is _BY_CASINO:
        values["spin_every"] = _settings["stake_us_spin_every"] if stake_us else 1
    if values["visible"] is _BY_CASINO:
        values["visible"] = _settings["stake_us_visible"] if stake_us else None
    pace = Pace(values.pop("timing"), clock())
    return Table(casino, table, seed=_settings["seed"], pace=pace, **values)


def _table(casino, table) -> Table:
    key = (casino, table)
    if key not in _tables:
        _tables[key] = _make_table(casino, table, {})
    return _tables[key]


# -- call log ----------------------------------------------------------------


def _snapshot(value):
    if isinstance(value, list):
        return list(value)
    if isinstance(value, tuple):
        return tuple(value)
    if isinstance(value, dict):
        return dict(value)
    return value


def _keep_calls(length) -> None:
    global calls
    calls = collections.deque(calls, maxlen=length)


def _record_call(name: str, args: tuple, kwargs: dict) -> None:
    call_counts[name] += 1
    if calls.maxlen is None:
        calls.append(
            (name, tuple(map(_snapshot, args)), {k: _snapshot(v) for k, v in kwargs.items()})
        )
    else:
        # No copies: the chart's series come whole with every update, and a copy
        # of each would cost a run's memory and time the square of its rounds.
        calls.append((name, args, kwargs))


def _notify(name: str, args: tuple, kwargs: dict, result) -> None:
    for listener in list(listeners):
        listener(name, args, kwargs, result)


def _host_operation(function):
    # Logged before it runs, so that a refused call is in the log too.
    name = function.__name__

    @functools.wraps(function)
    def operation(*args, **kwargs):
        _record_call(name, args, kwargs)
        result = function(*args, **kwargs)
        _notify(name, args, kwargs, result)
        return result

    return operation


def _index(name, value, low, high):
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}")
    if not low <= value <= high:
        raise ValueError(f"{name} must be {low} to {high}, got {value}")
    return int(value)


# -- table reading and betting cycle -------------------------------------------


@_host_operation
def result_check(casino, table, place):
    """The winning number at `place` of the table's history (1 = latest)."""
    place = _index("place", place, 1, math.inf)
    return _table(casino, table).result_at(place)


@_host_operation
def can_I_bet(casino, table):
    """Opens betting (no change when already open; else after the result
    display) and answers True, or a scripted False that changes nothing."""
    return _table(casino, table).open_betting()


@_host_operation
def bet_time_closed(casino, table):
    """Closes betting at the end of its window, spins, settles and answers True;
    or a scripted False that changes nothing. A close with no chips on the
    table spins only every spin_every-th time."""
    return _table(casino, table).close_betting()


@_host_operation
def is_there_a_difference(casino, table):
    """True when the screen's results changed since the last save_last_results."""
    t = _table(casino, table)
    return t.screen() != t.saved_screen


@_host_operation
def save_last_results(casino, table):
    t = _table(casino, table)
    t.saved_screen = t.screen()


# -- chips -------------------------------------------------------------------


@_host_operation
def get_base_units(casino, table, currency):
    """The table's chip values (a new list)."""
    return list(_table(casino, table).chip_values)


@_host_operation
def click_at_base_unit(casino, table, currency, chip, balance, initial_balance, version):
    """Selects one of the table's chips; it stays selected until another is."""
    _table(casino, table).select_chip(chip)


@_host_operation
def click_on_twelve(casino, table, dozen):
    """Places the selected chip on dozen 1-3."""
    dozen = _index("dozen", dozen, 1, 3)
    _table(casino, table).place(f"dozen {dozen}", DOZEN_LIMIT_INDEX)


@_host_operation
def click_on_column(casino, table, column):
    """Places the selected chip on column 1-3."""
    column = _index("column", column, 1, 3)
    _table(casino, table).place(f"column {column}", DOZEN_LIMIT_INDEX)


@_host_operation
def click_on_black(casino, table):
    """Places the selected chip on black."""
    _table(casino, table).place("black", EVEN_CHANCE_LIMIT_INDEX)


@_host_operation
def click_at_undo(casino, table, balance, initial_balance):
    """Takes the last placed chip back."""
    _table(casino, table).undo()


@_host_operation
def find_best_combination(casino, table, currency, stake, version):
    """{chip value: clicks}, largest chip first, making up the stake exactly
    with the fewest chips; ValueError when the chips cannot make it."""
    return _table(casino, table).compose(stake)


@_host_operation
def max_bets(casino, table):
    """The table's maximum stakes: straight, split, street, corner, line,
    dozen/column (element 5), even chance."""
    return _table(casino, table).max_bets


# -- screen, sound, time -------------------------------------------------------


@_host_operation
def is_light(casino, table):
    """True for the first light_polls calls at this table, then False."""
    t = _table(casino, table)
    if t.light_polls_left > 0:
        t.light_polls_left -= 1
        return True
    return False


@_host_operation
def mute(casino, table):
    _table(casino, table).muted = True


@_host_operation
def speak_message():
    """Nothing is spoken; the call is only logged."""


@_host_operation
def format_time(seconds):
    """Whole seconds as "H:MM:SS"."""
    seconds = _index("seconds", seconds, 0, math.inf)
    minutes, secs = divmod(seconds, 60)
    hours, minutes = divmod(minutes, 60)
    return f"{hours}:{minutes:02d}:{secs:02d}"


# -- storage and mail ------------------------------------------------------------


@_host_operation
def save_balance(values):
    """Stores one series of numbers (a run's spins or balances) in the database;
    returns its row id."""
    return _storage.store_series(data_dir(), values, _patience())


RECORD_FIELDS = _storage.RECORD_FIELDS
"""The names of the nine values of a run record, in the order save_data takes them."""


@_host_operation
def save_data(record):
    """Stores a run record of nine values: date, casino, strategy, base unit,
    initial balance, goal, final balance, outcome, duration; returns its row id."""
    row_id = _storage.store_record(data_dir(), record, _patience())
    _saved_results.append(record[7])
    return row_id


@_host_operation
def send_email(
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
    *,
    from_addr=DEFAULT_FROM_ADDR,
):
    """Writes the run report as an .eml file into the outbox folder and returns
    its path; nothing is sent."""
    return _storage.write_report(
        data_dir(),
        casino=casino,
        table=table,
        to_addr=to_addr,
        result=result,
        currency=currency,
        base_unit=base_unit,
        initial_balance=initial_balance,
        balance=balance,
        goal=goal,
        total_time=total_time,
        strategy_name=strategy_name,
        from_addr=from_addr,
        run_id=_settings["run_id"],
    )


# -- read-back helpers (not host operations; not logged) ---------------------------


def table(casino, table) -> Table:
    """The table for assertions: .balance / .balance_cents / .start_cents /
    .net_cents, .history (oldest first), .bets, .chips_on_table, .rounds (the
    latest spins, see rounds_kept), .spin_count, .spins_with_bets,
    .selected_cents, .betting_open, .muted. KeyError if it was never used."""
    try:
        return _tables[(casino, table)]
    except KeyError:
        raise KeyError(f"no table {casino!r}/{table!r} has been used or configured") from None


def tables() -> dict:
    """(casino, table) -> Table, for every table in play."""
    return dict(_tables)


def _patience() -> _storage.Patience:
    return _storage.Patience(_settings["lock_timeout"], _settings["lock_notice"])


LockTimeout = _storage.LockTimeout


def last_saved_result():
    """The outcome word of the latest record save_data stored since the reset, or None."""
    return _saved_results[-1] if _saved_results else None


def data_dir() -> Path:
    """The data folder in use (it is made when something is first written)."""
    return _storage.resolve_data_dir(_settings["data_dir"])


def database_path() -> Path:
    return data_dir() / _storage.DATABASE_NAME


def saved_balances(row_id=None) -> list[list]:
    """Every series stored by save_balance, oldest first (or the one with that row id)."""
    return _storage.read_series(data_dir(), row_id, _patience())


def saved_records(row_id=None) -> list[dict]:
    """Every record stored by save_data, oldest first (or the one with that row id),
    as dicts keyed by date, casino, strategy, base_unit, initial_balance, goal,
    balance, result, total_time."""
    return _storage.read_records(data_dir(), row_id, _patience())


@contextlib.contextmanager
def open_database(folder=None, *, read_only=False):
    """A connection to the database of the data folder (or of `folder`), in WAL
    mode and autocommit, for tables of a tool's own beside the host's records;
    group writes with database_transaction(db), and run a read as
    db.patiently(action) to wait for other programs' locks as configured
    (lock_timeout, lock_notice). `read_only`: an existing database file opened
    read-only, nothing made."""
    folder = data_dir() if folder is None else Path(folder)
    if read_only:
        with _storage.connect_read_only(folder / _storage.DATABASE_NAME, _patience()) as db:
            yield db
        return
    with _storage.connect(folder, _patience()) as db:
        yield db


database_transaction = _storage.transaction
check_address = _storage.check_address


def clock():
    """The clock the tables keep their pace on (see configure)."""
    if _settings["clock"] is not None:
        return _settings["clock"]
    if not _default_clock:
        _default_clock.append(ScaledClock(math.inf))
    return _default_clock[0]


def combination(chips, stake):
    """{chip: clicks} that find_best_combination would answer on a table with
    these chips, or None when they cannot make the stake (no table is used)."""
    cents = to_cents(stake, "stake")
    if cents <= 0:
        return None
    chip_cents = [to_cents(c, "chip") for c in _chips(chips)]
    counts = composer_for(tuple(sorted(chip_cents))).compose(cents)
    if counts is None:
        return None
    value_of = dict(zip(chip_cents, chips))
    return {value_of[c]: n for c, n in counts.items()}


def outbox_files() -> list[Path]:
    """The .eml files in the outbox, in the order they were written."""
    return _storage.list_outbox(data_dir())


def read_mail(path):
    """One .eml file parsed as an email.message.EmailMessage."""
    return _storage.read_message(path)


def call_names() -> list[str]:
    """The names of the calls `calls` holds, in order."""
    return [name for name, _, _ in calls]


def call_count(name=None) -> int:
    """How many times host operation `name` (None: any) was called since the reset."""
    return sum(call_counts.values()) if name is None else call_counts[name]


reset()
