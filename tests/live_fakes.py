"""A scripted, recording fake host for live runs of Quindle_Strategy.

Every host operation, chart operation, sleep and replaced module function
appends one entry to a single shared log, so a test can compare the whole
conversation at once. Lists the run hands over are logged as copies taken at
the moment of the call (the run keeps appending to its own lists); the
originals are kept in `handed_lists` for identity checks.
"""
import datetime
import types

CASINO, TABLE, CURRENCY, VERSION, TO_ADDR = "Casino", "Table 1", "EUR", "v2", "me@example.org"
STRATEGY = "Quindle"


class StopRun(Exception):
    """Raised by the fake host to end a run at a scripted point."""


def _snapshot(value):
    return list(value) if isinstance(value, list) else value


class FakeVelmora:
    """Answers come from scripts; an empty script gives the default answer."""

    def __init__(self, log):
        self.log = log
        self.results = []          # result_check(casino, table, 1), in order
        self.can_bet = []          # can_I_bet answers (default True)
        self.closed = []           # bet_time_closed answers (default True)
        self.light = []            # is_light answers (default False)
        self.latest_non_zero = 14  # what get_corresponding_n "reads" from the table
        self.limits = [1, 2, 3, 4, 6, 500, 1000]
        self.stop_at_combination = None  # raise StopRun at this find_best_combination call
        self.combinations = 0
        self.handed_lists = []

    def _record(self, name, *args, **kwargs):
        entry = (name, *map(_snapshot, args))
        if kwargs:
            entry += (kwargs,)
        self.log.append(entry)
        self.handed_lists.extend(a for a in args if isinstance(a, list))

    @staticmethod
    def _next(script, default):
        return script.pop(0) if script else default

    def max_bets(self, casino, table):
        self._record("max_bets", casino, table)
        return self.limits

    def is_light(self, casino, table):
        self._record("is_light", casino, table)
        return self._next(self.light, False)

    def mute(self, casino, table):
        self._record("mute", casino, table)

    def speak_message(self):
        self._record("speak_message")

    def find_best_combination(self, casino, table, currency, stake, version):
        self._record("find_best_combination", casino, table, currency, stake, version)
        self.combinations += 1
        if self.combinations == self.stop_at_combination:
            raise StopRun
        # Whole units as 1-chips, anything else as one chip of the stake.
        if stake == int(stake) and stake > 1:
            return {1: int(stake)}
        return {stake: 1}

    def can_I_bet(self, casino, table):
        self._record("can_I_bet", casino, table)
        return self._next(self.can_bet, True)

    def click_at_base_unit(self, casino, table, currency, chip, balance, initial_balance,
                           version):
        self._record("click_at_base_unit", casino, table, currency, chip, balance,
                     initial_balance, version)

    def click_on_twelve(self, casino, table, dozen):
        self._record("click_on_twelve", casino, table, dozen)

    def click_on_column(self, casino, table, column):
        self._record("click_on_column", casino, table, column)

    def bet_time_closed(self, casino, table):
        self._record("bet_time_closed", casino, table)
        return self._next(self.closed, True)

    def result_check(self, casino, table, place):
        self._record("result_check", casino, table, place)
        if not self.results:
            raise AssertionError("the run read more results than were scripted")
        return self.results.pop(0)

    def format_time(self, seconds):
        self._record("format_time", seconds)
        return f"{seconds} s"

    def save_balance(self, series):
        self._record("save_balance", series)

    def save_data(self, record):
        self._record("save_data", record)

    def send_email(self, *args, **kwargs):
        self._record("send_email", *args, **kwargs)


class FakeTime:
    """A virtual clock that only sleeps move (plus scripted jumps)."""

    def __init__(self, log, now=1000.0):
        self.log = log
        self.now = now
        self.jumps = []  # added to the clock at successive time() calls

    def time(self):
        if self.jumps:
            self.now += self.jumps.pop(0)
        return self.now

    def sleep(self, seconds):
        self.log.append(("sleep", seconds))
        self.now += seconds


class FakeDatetime:
    today = datetime.datetime(2025, 3, 7, 18, 30)

    @classmethod
    def now(cls):
        return cls.today


def fake_chart_module(log):
    class Chart:
        instances = []

        def __init__(self, *args):
            log.append(("Plotvane", *args))
            self.handed_lists = []
            Chart.instances.append(self)

        def update_graph(self, name, spins, balances, stake):
            log.append(("update_graph", name, list(spins), list(balances), stake))
            self.handed_lists.append((spins, balances))

        def keep_alive(self):
            log.append(("keep_alive",))

        def run(self):
            log.append(("run",))

    return types.SimpleNamespace(Plotvane=Chart)


def fake_functions(log, velmora):
    """Stand-ins for scan_n_numbers and get_corresponding_n that log their calls.

    The scan answers from `scans`, a list of (target, window) pairs."""
    scans = []

    def scan_n_numbers(casino, table, currency, balance, initial_balance, version, scan_times,
                       option, last_numbers, just_start):
        log.append(("scan_n_numbers", casino, table, currency, balance, initial_balance,
                    version, scan_times, option, list(last_numbers), just_start))
        if not scans:
            raise AssertionError("the run scanned more often than scripted")
        return scans.pop(0)

    def get_corresponding_n(option, casino, table, check, result):
        log.append(("get_corresponding_n", option, casino, table, check, result))
        number = velmora.latest_non_zero if check else result
        return (number - 1) // 12 + 1 if option == "FTW Dozen" else (number - 1) % 3 + 4

    return scans, scan_n_numbers, get_corresponding_n
