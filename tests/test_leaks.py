"""Every leak check of the suite: no Python objects pile up, however often a
function runs, on its main paths and on its error paths (a host operation that
fails half-way, a bad form file, refused arguments), for every exported
function of Quindle, the installer's functions and the odds engine.

The checker is support/leakcheck.py (its own tests: test_leakcheck.py). That a
hostile host's every answer is let go is checked in place, example by example,
in test_reliability_hostile_host.py. The watched objects are fresh lists, dicts,
floats, big ints and built strings; a call that uses up a host's scripts gets a
host of its own.
"""

import contextlib
import datetime
import json
import math
import os

import pytest

import Quindle
import quindle_odds
from support.clock import frozen_datetime
from support.fake_host import (
    HostError,
    HostExhausted,
    TableClosed,
    after,
    bound,
    more_than_scripted,
)
from support.hostile import entry
from support.leakcheck import assert_no_leaks
from support.wheels import Wheel, spin_source

FORM = {
    "option_menu_quindle": "Second column",
    "qlWait": "3",
    "QL_progs": "1,2,4",
    "other_strategy_field": ["kept", 1],
}


@pytest.fixture
def use_host(fake_host, monkeypatch):
    """use_host(answers=None, budget=...) puts in a new fake host that logs no
    arguments; a text in a script names an answer by kind (support/hostile.py).
    print is silenced."""
    monkeypatch.setattr("builtins.print", lambda *a, **k: None)

    def install(answers=None, budget=10_000):
        scripts = {
            name: [entry(e) if isinstance(e, str) else e for e in script]
            for name, script in (answers or {}).items()
        }
        return fake_host(scripts, budget=budget, log_arguments=False)

    return install


def text(*parts):
    return "".join(parts)


def places(*results):
    """Numbers answered in turn as fresh floats; a text is a host answer kind."""
    return [r if isinstance(r, str) else (lambda *args, r=r: float(r)) for r in results]


# ---- the form -----------------------------------------------------------------------------


def test_reading_and_processing_the_form(tmp_path):
    path = tmp_path / "form_data.txt"
    path.write_text(json.dumps(FORM))
    bad = tmp_path / "bad.txt"
    bad.write_text("{")
    form = dict(FORM, QL_progs="1, 2 ,, 12345678901234567890")
    broken = dict(FORM, QL_progs="1, x")
    file_name = str(path)
    # Opening files grows some interpreter-internal memory for the first few thousand
    # times (pure Python's open() does the same, most under PYTHONMALLOC=malloc): warm up
    # past that, and run enough calls to outweigh the noise left.
    assert_no_leaks(
        lambda: Quindle.read_data_from_file(file_name), [file_name], warmup=3000, repeat=500
    )
    assert_no_leaks(
        lambda: Quindle.read_data_from_file(str(bad)), expect=ValueError, warmup=3000, repeat=500
    )
    assert_no_leaks(lambda: Quindle.process_data(form), [form], repeat=100)
    assert_no_leaks(lambda: Quindle.process_data(broken), [broken], expect=ValueError, repeat=100)


def test_form_functions(tmp_path):
    form = tmp_path / "form.txt"
    form.write_text(
        json.dumps(
            {
                "option_menu_quindle": "First twelve",
                "qlWait": "3",
                "QL_progs": "1, 2,,40000000000000000000",
                "other": [1.5],
            }
        )
    )
    empty = tmp_path / "empty.txt"
    empty.write_text("")
    broken = tmp_path / "broken.txt"
    broken.write_text('{"option_menu_quindle": ')
    folder = tmp_path / "folder"
    folder.mkdir()
    path, empty_path = text(str(form)), text(str(empty))
    # Opening and reading files grows the interpreter's own memory for the
    # first thousand or so calls, in plain Python as much as here.
    files = {"warmup": 1000}
    assert_no_leaks(lambda: Quindle.read_data_from_file(path), [path], **files)
    assert_no_leaks(lambda: Quindle.read_data_from_file(empty_path), [empty_path], **files)
    assert_no_leaks(lambda: Quindle.read_data_from_file(str(broken)), expect=ValueError, **files)
    assert_no_leaks(
        lambda: Quindle.read_data_from_file(str(folder)), expect=IsADirectoryError, **files
    )
    assert_no_leaks(
        lambda: Quindle.read_data_from_file(str(tmp_path / "gone")),
        expect=FileNotFoundError,
        **files,
    )

    data = {text("QL_progs"): text(" 1, 2 ,", "3"), text("qlWait"): [0.5]}
    assert_no_leaks(lambda: Quindle.process_data(data), [data, data["qlWait"]])
    bad_step = {"QL_progs": text("1, 2.5")}
    assert_no_leaks(lambda: Quindle.process_data(bad_step), [bad_step], expect=ValueError)
    listed = [text("QL_progs")]
    assert_no_leaks(lambda: Quindle.process_data(listed), [listed], expect=AttributeError)


# ---- get_corresponding_n and scan_n_numbers -----------------------------------------------


def test_following_a_history(history):
    host = history()
    casino, table = "ca" * 3, "ta" * 3

    def polled():
        host.clear()
        host.results = [0.0, 0, 14.0]
        Quindle.get_corresponding_n("FTW Dozen", casino, table, True, 0)

    def bounded():
        host.clear()
        host.results = []
        Quindle.get_corresponding_n("FTW Column", casino, table, True, 0)

    assert_no_leaks(polled, [casino, table], repeat=100)
    assert_no_leaks(bounded, [casino, table], expect=RuntimeError, repeat=20)
    odd = "no " + "number"
    assert_no_leaks(
        lambda: Quindle.get_corresponding_n("FTW Dozen", casino, table, False, odd),
        [odd],
        expect=ValueError,
    )


def test_scanning_a_table(table):
    fake = table([])

    def scripted(history, spins=()):
        fake.clear()
        fake.table.history, fake.table.spins = list(history), list(spins)

    def scan(scan_times, option, last_numbers, just_start, casino="casino"):
        return Quindle.scan_n_numbers(
            casino, "table", "USD", 100.0, 90.0, "v1", scan_times, option, last_numbers, just_start
        )

    # Fresh floats, not immortal small ints, so a leaked reference to a result shows.
    results = [float(n) for n in (5, 30, 0, 14, 1.5)]

    def chosen():
        scripted(results[:3], spins=[results[3]])
        scan(3, 1, [], True)

    def closed():
        scripted(results[:2] + results[4:])
        scan(3, 1, results[:], False)

    window = [0.5, 1.5]

    def refused():
        scan(2, 1, window, True, casino="Stake_us")

    assert_no_leaks(chosen, results, repeat=100)
    assert_no_leaks(closed, results, expect=TableClosed, repeat=100)
    assert_no_leaks(refused, [window], expect=ValueError, repeat=100)


def test_polling_and_scan(use_host):
    casino, table, result = text("Casino ", "7"), text("Table"), float("17.0")

    def polled():
        use_host({"result_check": places(0, 0, 30)})
        return Quindle.get_corresponding_n("FTW Column", casino, table, True, result)

    def polling_fails():
        use_host({"result_check": places(0, "raise")})
        Quindle.get_corresponding_n("FTW Dozen", casino, table, True, result)

    assert_no_leaks(polled, [casino, table, result])
    assert_no_leaks(polling_fails, [casino, table, result], expect=HostError)
    assert_no_leaks(
        lambda: Quindle.get_corresponding_n("FTW Dozen", casino, table, 0, result), [result]
    )

    balance, initial, version = float("100.5"), float("99.5"), int("7" * 25)
    watched = [casino, table, balance, initial, version]

    def scan(casino_name, answers, option=7, start=(), just_start=True):
        use_host(answers)
        window = [float(n) for n in start]
        return Quindle.scan_n_numbers(
            casino_name, table, "EUR", balance, initial, version, 2, option, window, just_start
        )

    # First scan, two rolling passes (one with a 37), then a target.
    assert_no_leaks(lambda: scan(casino, {"result_check": places(5, 17, 37, 0, 0)}), watched)
    # Stake_us: the window grows with every change the host reports.
    assert_no_leaks(
        lambda: scan(
            "Stake_us",
            {"result_check": places(7, 20), "is_there_a_difference": ["none", "true"]},
            option="Third twelve",
        ),
        watched,
    )
    # The host fails in the middle of the second pass.
    assert_no_leaks(
        lambda: scan(casino, {"result_check": places(5, 17, 5), "click_on_black": after(1)}),
        watched,
        expect=HostError,
    )
    assert_no_leaks(
        lambda: scan(casino, {}, option=text("Eighth dozen")), watched, expect=ValueError
    )


# ---- Quindle_Strategy ---------------------------------------------------------------------


def test_live_runs_on_a_scripted_host(fake_host, monkeypatch):
    # The scan is a stand-in of the host's too, answering the scripted targets.
    host = fake_host(
        log_sleeps=True,
        defaults={"result_check": more_than_scripted, "scan_n_numbers": more_than_scripted},
    )
    monkeypatch.setattr(Quindle, "scan_n_numbers", host.scan_n_numbers)
    monkeypatch.setattr(Quindle, "datetime", frozen_datetime(datetime.datetime(2025, 3, 7, 18, 30)))
    monkeypatch.delenv("QUINDLE_FROM_ADDR", raising=False)
    progression = [1, 2, 4]
    number = [7, 2, progression]
    base_unit, balance, to_addr = 1.5, 1000.25, "x" * 40 + "@example.org"

    def scripted(results, stop_at=None, scans=((1, [20, 30]), (4, [2, 3]))):
        host.clear()
        host.answers["result_check"] = list(results)
        host.answers["find_best_combination"] = [] if stop_at is None else after(stop_at - 1)
        host.answers["scan_n_numbers"] = list(scans)

    def full_run():  # miss, hit, then a goal reached on the second scan's target
        scripted([20, 5, 1])
        Quindle.Quindle_Strategy(
            "Casino", "Table 1", "EUR", base_unit, balance, 3, 50, number, to_addr, "v2", True
        )

    def stopped_mid_run():
        scripted([20, 5], stop_at=3)
        Quindle.Quindle_Strategy(
            "Casino", "Table 1", "EUR", base_unit, balance, 1000, 50, number, to_addr, "v2", True
        )

    def refused():
        scripted([])
        Quindle.Quindle_Strategy(
            "Casino",
            "Table 1",
            "EUR",
            base_unit,
            balance,
            3,
            50,
            [7, 0, progression],
            to_addr,
            "v2",
            True,
        )

    watched = [number, progression, base_unit, balance, to_addr]
    # A run allocates a few hundred floats and ints; the interpreter's free
    # lists make a few kilobytes of one-time noise, whatever the repeat count.
    for call, expect in [(full_run, ()), (stopped_mid_run, HostError), (refused, ValueError)]:
        assert_no_leaks(call, watched, expect=expect, warmup=20, repeat=1000)


# A live run goes through numpy, datetime and the interpreter's free lists,
# which settle only after a few hundred runs.
LIVE = {"warmup": 300, "repeat": 400}


def test_live_runs(use_host, form_file):
    base_unit, initial, to_addr = float("1.0"), float("1000.25"), text("me", "@example.org")
    progression = [int("1"), int("2"), int("4")]
    watched = [base_unit, initial, to_addr, progression]

    def play(number, answers=None, goal=3, live_stats=True):
        use_host(answers)
        Quindle.Quindle_Strategy(
            text("Casino"),
            "Table",
            "EUR",
            base_unit,
            initial,
            goal,
            50,
            number,
            to_addr,
            "v1",
            live_stats,
        )

    # The real scan, a miss, a hit, a second scan, then the goal.
    assert_no_leaks(
        lambda: play([7, 2, progression], {"result_check": places(5, 30, 5, 14, 20, 30)}, goal=4),
        watched,
        **LIVE,
    )
    # FTW with the real polling, following every number.
    assert_no_leaks(
        lambda: play(["FTW Column", 0, progression], {"result_check": places(0, 8, 5, 3, 1, 36)}),
        watched,
        **LIVE,
    )
    # A host operation fails in the middle of the run, chart on and off.
    for live_stats in (True, False):
        assert_no_leaks(
            lambda: play(
                [1, 0, progression], {"result_check": after(3)}, goal=1000, live_stats=live_stats
            ),
            watched,
            expect=HostError,
            **LIVE,
        )
    # Settings refused before the first host call.
    assert_no_leaks(lambda: play([7, 0, progression]), watched, expect=ValueError, **LIVE)

    form = json.dumps({"option_menu_quindle": "Second column", "qlWait": "", "QL_progs": "1,2,4"})

    def from_form(content):
        form_file.write_text(content)
        play(0, {"result_check": places(5, 2)})

    assert_no_leaks(lambda: from_form(form), watched, **LIVE)
    # Not JSON, read again for a while (the host might be writing it), then the error.
    assert_no_leaks(
        lambda: from_form("{ not json"), watched, expect=ValueError, warmup=30, repeat=100
    )
    # A label none of the nine.
    assert_no_leaks(
        lambda: from_form(form.replace("Second column", "Fourth column")),
        watched,
        expect=ValueError,
        **LIVE,
    )


# ---- the analysis -------------------------------------------------------------------------


def test_simulator_on_fast_generic_and_failing_runs():
    with bound("Oddsmill", Wheel(seed=3)):
        for args in [
            (1, 100, 10, 50),
            (0.35, 100.125, 10.5, 50.0),
            (2**70, 2**75, 2**72, 2**74),
            (1, 2**63 - 11, 100, 50),
        ]:
            assert_no_leaks(lambda: Quindle.Quindle_Simulator(*args), watched=args, repeat=100)
        big = (1, 0, 1, 10**40)
        with bound("Oddsmill", spin_source(lambda: 0)):
            assert_no_leaks(lambda: Quindle.Quindle_Simulator(*big), watched=big, repeat=50)
        assert_no_leaks(lambda: Quindle.Quindle_Simulator(0, 1, 1, 1), expect=ValueError)

    def overflowing_run():
        Quindle.Oddsmill = Wheel([0] * 645 + [20])
        Quindle.Quindle_Simulator(1.0, 0, 1, float("inf"))

    with bound("Oddsmill", None):
        assert_no_leaks(overflowing_run, expect=OverflowError, repeat=50)


def test_repeated_estimates_keep_memory_flat():
    with bound("Oddsmill", Wheel(seed=4)):
        assert_no_leaks(
            lambda: Quindle.Quindle_Percentage(1.0, 100.5, 3, 20.0, None, True),
            warmup=2,
            repeat=20,
            bytes_per_call=64,
        )


def test_analysis(use_host):
    base_unit, initial, goal, max_loss = float("1.0"), float("100.0"), float("3.0"), float("9.5")
    big = int("1" + "0" * 30)
    watched = [base_unit, initial, goal, max_loss, big]

    def simulate(answers, *amounts):
        use_host(answers)
        return Quindle.Quindle_Simulator(*amounts)

    assert_no_leaks(lambda: simulate({}, base_unit, initial, goal, max_loss), watched)
    assert_no_leaks(lambda: simulate({"spin_wheel": places(5, 30, 14)}, 1, big, big, 10), watched)
    assert_no_leaks(
        lambda: simulate({"spin_wheel": after(2)}, base_unit, initial, goal, big),
        watched,
        expect=HostError,
    )
    assert_no_leaks(lambda: simulate({}, 0, initial, goal, max_loss), watched, expect=ValueError)

    unused = [float("0.5")]

    def estimate(answers, *amounts, budget=10_000):
        use_host(answers, budget=budget)
        return Quindle.Quindle_Percentage(*amounts, unused, False)

    # A goal that rounds to 0: 10,000 runs without a spin.
    assert_no_leaks(
        lambda: estimate({}, base_unit, initial, float("0.001"), max_loss),
        [*watched, unused],
        repeat=100,
    )
    # The host fails in the middle of the estimate.
    assert_no_leaks(
        lambda: estimate({}, base_unit, initial, goal, max_loss, budget=50),
        [*watched, unused],
        expect=HostExhausted,
        repeat=100,
    )

    def best(answers, budget=10_000):
        use_host(answers, budget=budget)
        return Quindle.Quindle_Optimal_Base_Unit("c", "t", "EUR", initial, goal, max_loss, unused)

    chips = [lambda c, t, cur: [float("0.5"), float("2.5"), int("9" * 20)]]
    assert_no_leaks(
        lambda: best({"get_base_units": chips}, budget=1_000_000), [*watched, unused], repeat=20
    )
    assert_no_leaks(
        lambda: best({"get_base_units": ["empty list"]}), [*watched, unused], expect=ValueError
    )
    assert_no_leaks(
        lambda: best({"get_base_units": chips}, budget=500),
        [*watched, unused],
        expect=HostExhausted,
        repeat=100,
    )


def test_estimate_through_a_replaced_simulator(use_host, monkeypatch):
    answers = ("yes", "no")
    monkeypatch.setattr(
        Quindle, "Quindle_Simulator", lambda base_unit, initial, goal, max_loss: answers[goal > 1]
    )
    goal = float("0.5")
    assert_no_leaks(
        lambda: Quindle.Quindle_Percentage(1, 100, goal, 10, None, True),
        [goal],
        warmup=2,
        repeat=20,
    )


# ---- the installer ------------------------------------------------------------------------


class _Discard:
    def write(self, text):
        return len(text)

    def flush(self):
        pass


@pytest.mark.parametrize(
    "name, content, anchor, code_kind",
    [
        ("add_code_after_line", "A\nT\nB\n", "T", "text"),
        ("add_code_after_two_lines", "A\nT\nB\n", "T", "text"),
        ("add_code_after_three_lines", "T\nB\nC\nD\n", "T", "text"),
        ("add_code_after_line", "A\n", "T", "text"),  # not found
        ("add_code_after_three_lines", "T\nB\n", "T", "text"),  # index error
        ("add_code_after_two_lines", "T\nB\n", "T", "number"),  # write fails
        ("add_code_after_line", None, "T", "text"),  # missing file
    ],
    ids=["line", "two", "three", "not-found", "index-error", "write-error", "missing"],
)
def test_insertion(installer, name, content, anchor, code_kind, tmp_path):
    path = "".join([str(tmp_path), os.sep, "page.txt"])
    code = "".join(["X", "\n"]) if code_kind == "text" else 10**30
    anchor = "".join([anchor])
    function = getattr(installer, name)

    def call():
        if content is not None:
            with open(path, "w") as file:
                file.write(content)
        function(path, code, anchor)

    with contextlib.redirect_stdout(_Discard()):
        assert_no_leaks(call, [path, code, anchor], warmup=300, repeat=200)


@pytest.mark.parametrize("name", ["delete_blocks_from_html_file", "delete_blocks_from_js_file"])
def test_removal(installer, name, tmp_path):
    path = "".join([str(tmp_path), os.sep, "page.txt"])
    markers = ["".join(["<div", " id"]), "".join(["function"])]
    function = getattr(installer, name)

    def call():
        with open(path, "w") as file:
            file.write("a\n<div id=1>\n</div>\nfunction f() {\n}\nb\n")
        function(path, markers)

    assert_no_leaks(call, [path, markers, *markers], warmup=300, repeat=200)
    bad_markers = [1]
    assert_no_leaks(
        lambda: function(path, bad_markers),
        [path, bad_markers],
        expect=TypeError,
        warmup=300,
        repeat=200,
    )


# ---- the odds engine ----------------------------------------------------------------------


def test_odds_engine():
    args = (0.5, 100.25, 10.5, 30.75)
    assert_no_leaks(lambda: quindle_odds.fixed_plan(*args), watched=args, repeat=50)
    assert_no_leaks(lambda: quindle_odds.live_chain(*args, [1, 2], 2.5), watched=args, repeat=50)
    assert_no_leaks(
        lambda: quindle_odds.live_chain(*args, [1, math.inf], None), expect=ValueError, repeat=50
    )
    assert_no_leaks(
        lambda: quindle_odds.fixed_plan(4e13, 100, 20, 60), expect=ValueError, repeat=50
    )


def test_progression_search():
    args = (1, 30, 10, 15, 5)

    def search():
        found = quindle_odds.progression_search(*args, 3, 6, 4)
        assert found.run(None, None)
        return found.status(), found.rows()

    assert_no_leaks(search, watched=args, repeat=50)
    assert_no_leaks(
        lambda: quindle_odds.progression_search(*args, 3, 0, 4), expect=ValueError, repeat=50
    )


@pytest.mark.parametrize(
    "call",
    [
        # the reader's refusals: a copied sequence and the formatted text let go
        lambda amounts, steps: quindle_odds.live_plans(*amounts, [steps, [1, 0]], None),
        lambda amounts, steps: quindle_odds.live_chain(*amounts, tuple(steps) + ("2",), None),
        lambda amounts, steps: quindle_odds.ceiling(*amounts[1:], None, bytearray(b"\x01")),
        lambda amounts, steps: quindle_odds.fixed_plan(amounts[0], -amounts[1], *amounts[2:]),
        lambda amounts, steps: quindle_odds._read_argument("count", 10**30, 100),
        lambda amounts, steps: quindle_odds._read_argument("seconds", -amounts[1], None),
    ],
    ids=["progressions item", "progression step", "chips", "balance", "count", "seconds"],
)
def test_odds_argument_refusals(call):
    amounts, steps = (0.5, 100.25, 10.5, 30.75), [int("1"), int("2")]
    watched = [*amounts, steps]
    assert_no_leaks(
        lambda: call(amounts, steps), watched=watched, expect=(TypeError, ValueError), repeat=50
    )
