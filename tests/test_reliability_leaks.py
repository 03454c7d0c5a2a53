"""No Python objects pile up, however often a function runs: every exported
function of Quindle on its main paths and on its error paths (a host
operation that fails half-way, a bad form file, refused arguments). The
installer's functions are checked in test_reliability_installer_leaks.py.

Each call gets a host of its own (its scripts are used up by the call); the
watched objects are fresh lists, dicts, floats, big ints and built strings.
"""
import json

import pytest

import Quindle
from leakcheck import assert_no_leaks
from reliability_host import HostError, HostExhausted, NoSleep, ScriptedHost


@pytest.fixture
def use_host(monkeypatch):
    """use_host(answers=None, budget=...) installs a new scripted host."""
    monkeypatch.setattr(Quindle, "time", NoSleep())
    monkeypatch.setattr("builtins.print", lambda *a, **k: None)

    def install(answers=None, budget=10_000):
        host = ScriptedHost(answers, budget=budget)
        for name in ("Velmora", "Oddsmill", "Plotvane"):
            setattr(Quindle, name, host)
        return host
    for name in ("Velmora", "Oddsmill", "Plotvane"):
        monkeypatch.setattr(Quindle, name, getattr(Quindle, name))
    return install


def text(*parts):
    return "".join(parts)


def places(*results):
    """Numbers answered in turn as fresh floats; a text is a host answer kind."""
    return [r if isinstance(r, str) else (lambda *args, r=r: float(r)) for r in results]


def after(count, then="raise", before="default"):
    return [before] * count + [then]


# ---- the form -----------------------------------------------------------------------------

def test_form_functions(tmp_path):
    form = tmp_path / "form.txt"
    form.write_text(json.dumps({"option_menu_quindle": "First twelve", "qlWait": "3",
                                "QL_progs": "1, 2,,40000000000000000000", "other": [1.5]}))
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
    assert_no_leaks(lambda: Quindle.read_data_from_file(str(broken)), expect=ValueError,
                    **files)
    assert_no_leaks(lambda: Quindle.read_data_from_file(str(folder)), expect=IsADirectoryError,
                    **files)
    assert_no_leaks(lambda: Quindle.read_data_from_file(str(tmp_path / "gone")),
                    expect=FileNotFoundError, **files)

    data = {text("QL_progs"): text(" 1, 2 ,", "3"), text("qlWait"): [0.5]}
    assert_no_leaks(lambda: Quindle.process_data(data), [data, data["qlWait"]])
    bad_step = {"QL_progs": text("1, 2.5")}
    assert_no_leaks(lambda: Quindle.process_data(bad_step), [bad_step], expect=ValueError)
    listed = [text("QL_progs")]
    assert_no_leaks(lambda: Quindle.process_data(listed), [listed], expect=AttributeError)


# ---- get_corresponding_n and scan_n_numbers -----------------------------------------------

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
    assert_no_leaks(lambda: Quindle.get_corresponding_n("FTW Dozen", casino, table, 0, result),
                    [result])

    balance, initial, version = float("100.5"), float("99.5"), int("7" * 25)
    watched = [casino, table, balance, initial, version]

    def scan(casino_name, answers, option=7, start=(), just_start=True):
        use_host(answers)
        window = [float(n) for n in start]
        return Quindle.scan_n_numbers(casino_name, table, "EUR", balance, initial, version, 2,
                                      option, window, just_start)

    # First scan, two rolling passes (one with a 37), then a target.
    assert_no_leaks(lambda: scan(casino, {"result_check": places(5, 17, 37, 0, 0)}), watched)
    # Stake_us: the window grows with every change the host reports.
    assert_no_leaks(lambda: scan("Stake_us", {"result_check": places(7, 20),
                                              "is_there_a_difference": ["none", "true"]},
                                 option="Third twelve"), watched)
    # The host fails in the middle of the second pass.
    assert_no_leaks(lambda: scan(casino, {"result_check": places(5, 17, 5),
                                          "click_on_black": after(1)}),
                    watched, expect=HostError)
    assert_no_leaks(lambda: scan(casino, {}, option=text("Eighth dozen")), watched,
                    expect=ValueError)


# ---- Quindle_Strategy ---------------------------------------------------------------------

@pytest.fixture
def form_folder(monkeypatch, tmp_path):
    monkeypatch.setenv("APPDATA", str(tmp_path))
    folder = tmp_path / "Ostrevan_Roulette"
    folder.mkdir()
    return folder / "form_data.txt"


# A live run goes through numpy, datetime and the interpreter's free lists,
# which settle only after a few hundred runs.
LIVE = {"warmup": 300, "repeat": 400}


def test_live_runs(use_host, form_folder):
    base_unit, initial, to_addr = float("1.0"), float("1000.25"), text("me", "@example.org")
    progression = [int("1"), int("2"), int("4")]
    watched = [base_unit, initial, to_addr, progression]

    def play(number, answers=None, goal=3, live_stats=True):
        use_host(answers)
        Quindle.Quindle_Strategy(text("Casino"), "Table", "EUR", base_unit, initial, goal, 50,
                                 number, to_addr, "v1", live_stats)

    # The real scan, a miss, a hit, a second scan, then the goal.
    assert_no_leaks(lambda: play([7, 2, progression],
                                 {"result_check": places(5, 30, 5, 14, 20, 30)}, goal=4),
                    watched, **LIVE)
    # FTW with the real polling, following every number.
    assert_no_leaks(lambda: play(["FTW Column", 0, progression],
                                 {"result_check": places(0, 8, 5, 3, 1, 36)}),
                    watched, **LIVE)
    # A host operation fails in the middle of the run, chart on and off.
    for live_stats in (True, False):
        assert_no_leaks(lambda: play([1, 0, progression], {"result_check": after(3)},
                                     goal=1000, live_stats=live_stats),
                        watched, expect=HostError, **LIVE)
    # Settings refused before the first host call.
    assert_no_leaks(lambda: play([7, 0, progression]), watched, expect=ValueError, **LIVE)

    form = json.dumps({"option_menu_quindle": "Second column", "qlWait": "",
                       "QL_progs": "1,2,4"})

    def from_form(content):
        form_folder.write_text(content)
        play(0, {"result_check": places(5, 2)})

    assert_no_leaks(lambda: from_form(form), watched, **LIVE)
    # Not JSON, read again for a while (the host might be writing it), then the error.
    assert_no_leaks(lambda: from_form("{ not json"), watched, expect=ValueError, warmup=30, repeat=100)
    # A label none of the nine.
    assert_no_leaks(lambda: from_form(form.replace("Second column", "Fourth column")), watched,
                    expect=ValueError, **LIVE)


# ---- the analysis -------------------------------------------------------------------------

def test_analysis(use_host):
    base_unit, initial, goal, max_loss = float("1.0"), float("100.0"), float("3.0"), float("9.5")
    big = int("1" + "0" * 30)
    watched = [base_unit, initial, goal, max_loss, big]

    def simulate(answers, *amounts):
        use_host(answers)
        return Quindle.Quindle_Simulator(*amounts)

    assert_no_leaks(lambda: simulate({}, base_unit, initial, goal, max_loss), watched)
    assert_no_leaks(lambda: simulate({"spin_wheel": places(5, 30, 14)}, 1, big, big, 10),
                    watched)
    assert_no_leaks(lambda: simulate({"spin_wheel": after(2)}, base_unit, initial, goal, big),
                    watched, expect=HostError)
    assert_no_leaks(lambda: simulate({}, 0, initial, goal, max_loss), watched, expect=ValueError)

    unused = [float("0.5")]

    def estimate(answers, *amounts, budget=10_000):
        use_host(answers, budget=budget)
        return Quindle.Quindle_Percentage(*amounts, unused, False)

    # A goal that rounds to 0: 10,000 runs without a spin.
    assert_no_leaks(lambda: estimate({}, base_unit, initial, float("0.001"), max_loss),
                    [*watched, unused], repeat=100)
    # The host fails in the middle of the estimate.
    assert_no_leaks(lambda: estimate({}, base_unit, initial, goal, max_loss, budget=50),
                    [*watched, unused], expect=HostExhausted, repeat=100)

    def best(answers, budget=10_000):
        use_host(answers, budget=budget)
        return Quindle.Quindle_Optimal_Base_Unit("c", "t", "EUR", initial, goal, max_loss,
                                                 unused)

    chips = [lambda c, t, cur: [float("0.5"), float("2.5"), int("9" * 20)]]
    assert_no_leaks(lambda: best({"get_base_units": chips}, budget=1_000_000),
                    [*watched, unused], repeat=20)
    assert_no_leaks(lambda: best({"get_base_units": ["empty list"]}), [*watched, unused],
                    expect=ValueError)
    assert_no_leaks(lambda: best({"get_base_units": chips}, budget=500), [*watched, unused],
                    expect=HostExhausted, repeat=100)


def test_estimate_through_a_replaced_simulator(use_host, monkeypatch):
    answers = ("yes", "no")
    monkeypatch.setattr(Quindle, "Quindle_Simulator",
                        lambda base_unit, initial, goal, max_loss: answers[goal > 1])
    goal = float("0.5")
    assert_no_leaks(lambda: Quindle.Quindle_Percentage(1, 100, goal, 10, None, True), [goal],
                    warmup=2, repeat=20)

