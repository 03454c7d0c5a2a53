"""The saved form: read_data_from_file, process_data, and how a live run consumes the form file."""

import _thread
import json
import operator
import os
import threading
import time
import types

import pytest

import Quindle
from support.clock import FakeClock
from support.fake_host import NoHost

FORM = {
    "option_menu_quindle": "Second column",
    "qlWait": "3",
    "QL_progs": "1,2,4",
    "other_strategy_field": ["kept", 1],
}


# ---- read_data_from_file -----------------------------------------------------------------


def test_empty_file_is_none_without_opening_it(tmp_path, monkeypatch):
    empty = tmp_path / "form_data.txt"
    empty.write_text("")

    def no_open(*args):
        raise AssertionError("opened an empty file")

    monkeypatch.setattr(Quindle, "open", no_open, raising=False)
    assert Quindle.read_data_from_file(str(empty)) is None


@pytest.mark.parametrize(
    "text",
    [
        json.dumps(FORM),
        '{"big": 123456789012345678901234567890, "real": 2.50, "exp": 1e400, "nested": '
        '{"list": [1, null, true, {"deep": "x"}]}, "text": "Grüße – €", "dup": 1, "dup": 2}',
        '{"escaped": "\\u00e9\\n", "empty": {}}',
        "[1, 2, 3]",
        "42",
        '"just text"',
        "null",
        "  \n {} \n",
    ],
)
def test_content_comes_back_as_json_parses_it(tmp_path, text):
    path = tmp_path / "form_data.txt"
    path.write_text(text)  # the platform's default encoding, as the host writes it
    data = Quindle.read_data_from_file(str(path))
    assert data == json.loads(text)
    assert repr(data) == repr(json.loads(text))  # same types: big ints, floats, inf


def test_uses_the_modules_os_and_json(tmp_path, monkeypatch):
    path = tmp_path / "form_data.txt"
    path.write_text("[1]")
    monkeypatch.setattr(Quindle, "json", types.SimpleNamespace(loads=lambda text: ("parsed", text)))
    assert Quindle.read_data_from_file(str(path)) == ("parsed", "[1]")
    fake_path = types.SimpleNamespace(getsize=lambda p: 0, isfile=lambda p: True)
    monkeypatch.setattr(Quindle, "os", types.SimpleNamespace(path=fake_path))
    assert Quindle.read_data_from_file("no such file") is None


@pytest.mark.parametrize(
    "content, error",
    [
        (None, FileNotFoundError),
        ('{"QL_progs": "1,', json.JSONDecodeError),
        ("{'single': 'quotes'}", json.JSONDecodeError),
    ],
)
def test_read_errors_reach_the_caller(tmp_path, content, error):
    path = tmp_path / "form_data.txt"
    if content is not None:
        path.write_text(content)
    with pytest.raises(error):
        Quindle.read_data_from_file(str(path))


# ---- process_data ------------------------------------------------------------------------


@pytest.mark.parametrize(
    "progression, expected",
    [
        (" 1, 2,,3 ,", [1, 2, 3]),
        ("", []),
        (" , ,", []),
        ("2,4,6", [2, 4, 6]),
        ("-1,+2, 0 ", [-1, 2, 0]),
        ("\t7\n", [7]),
        ("1_000", [1000]),
        ("٣,12345678901234567890", [3, 12345678901234567890]),
    ],
)
def test_progression_text(progression, expected):
    assert Quindle.process_data({"QL_progs": progression}) == (None, None, expected)


@pytest.mark.parametrize("wait", ["3", "", " ", False, None, 0, "x"])
def test_label_and_wait_come_back_as_stored(wait):
    form = dict(FORM, qlWait=wait)
    label, stored_wait, progression = Quindle.process_data(form)
    assert label == "Second column"
    assert stored_wait is wait
    assert progression == [1, 2, 4]


@pytest.mark.parametrize(
    "data, error",
    [
        ([1, 2], AttributeError),
        (7, AttributeError),
        ({"option_menu_quindle": "First twelve"}, AttributeError),
        ({"QL_progs": None}, AttributeError),
        ({"QL_progs": 12}, AttributeError),
        ({"QL_progs": "1,1.5"}, ValueError),
        ({"QL_progs": "2, two"}, ValueError),
    ],
)
def test_process_data_errors(data, error):
    with pytest.raises(error):
        Quindle.process_data(data)


# ---- the live run's form loading ---------------------------------------------------------


class FormTaken(Exception):
    pass


@pytest.fixture
def live(form_file, monkeypatch):
    """A live run stopped as soon as it hands the loaded form to process_data; the
    host must not be asked anything before."""
    clock = FakeClock()
    monkeypatch.setattr(Quindle, "time", clock)
    monkeypatch.setattr(Quindle, "Velmora", NoHost())

    def taken(data):
        raise FormTaken(data)

    monkeypatch.setattr(Quindle, "process_data", taken)

    def run():
        with pytest.raises(FormTaken) as stop:
            Quindle.Quindle_Strategy(
                "c", "t", "EUR", 1, 100, 50, 50, 0, "to@example.org", "v", False
            )
        return stop.value.args[0]

    run.form_file = form_file
    run.clock = clock
    return run


def write(path, content):
    with open(path, "w") as file:
        file.write(content)


def test_a_waiting_form_is_consumed_and_the_next_run_waits_for_a_new_one(live):
    write(live.form_file, json.dumps(FORM))
    assert live() == FORM
    assert live.form_file.read_text() == ""
    assert live.clock.sleeps == []

    second = dict(FORM, QL_progs="5")
    live.clock.on_sleep = lambda n: n == 3 and write(live.form_file, json.dumps(second))
    assert live() == second
    assert live.clock.sleeps == [0.1] * 3
    assert json.loads(live.form_file.read_text()) == second  # used, not emptied


def test_form_written_by_another_thread_during_the_wait(live):
    write(live.form_file, "")
    writer = threading.Timer(0.05, write, (live.form_file, json.dumps(FORM)))
    writer.start()
    try:
        assert live() == FORM
    finally:
        writer.cancel()
    assert set(live.clock.sleeps) == {0.1}
    assert json.loads(live.form_file.read_text()) == FORM


@pytest.mark.parametrize("half", ['{"QL_progs": "1,', b'{"option_menu_quindle": "Gr\xc3'])
def test_half_written_form_is_read_again_until_complete(live, half):
    whole = json.dumps(dict(FORM, option_menu_quindle="Grüße"))
    if isinstance(half, bytes):
        live.form_file.write_bytes(half)
    else:
        write(live.form_file, half)
    live.clock.on_sleep = lambda n: n == 3 and write(live.form_file, whole)
    assert live() == json.loads(whole)
    assert live.clock.sleeps == [0.1] * 3
    assert live.form_file.read_text() == ""


def test_form_that_never_parses_fails_after_twenty_rereads(live):
    write(live.form_file, "{not json")
    with pytest.raises(json.JSONDecodeError):
        Quindle.Quindle_Strategy("c", "t", "EUR", 1, 100, 50, 50, 0, "to", "v", False)
    assert live.clock.sleeps == [0.1] * 20
    assert live.form_file.read_text() == "{not json"


def test_a_file_holding_null_is_emptied_and_waited_on(live):
    write(live.form_file, "null")
    seen = []

    def on_sleep(n):
        seen.append(live.form_file.read_text())
        write(live.form_file, json.dumps(FORM))

    live.clock.on_sleep = on_sleep
    assert live() == FORM
    assert seen == [""]


def test_the_run_reads_through_the_modules_current_reader(live, monkeypatch):
    write(live.form_file, json.dumps(FORM))
    read = []
    own_reader = Quindle.read_data_from_file

    def reader(path):
        read.append(path)
        return own_reader(path)

    monkeypatch.setattr(Quindle, "read_data_from_file", reader)
    assert live() == FORM
    assert read == [str(live.form_file)]
    assert live.form_file.read_text() == ""


def test_missing_file_fails_after_the_folder_was_made(live):
    live.form_file.parent.rmdir()  # no folder yet: the run makes it
    with pytest.raises(FileNotFoundError):
        Quindle.Quindle_Strategy("c", "t", "EUR", 1, 100, 50, 50, 0, "to", "v", False)
    assert live.form_file.parent.is_dir()
    assert not live.form_file.exists()


@pytest.mark.parametrize("unset", [True, False])
def test_without_appdata_the_folder_is_in_the_home_directory(live, tmp_path, monkeypatch, unset):
    if unset:
        monkeypatch.delenv("APPDATA")
    else:
        monkeypatch.setenv("APPDATA", "")
    home = tmp_path / "home"
    monkeypatch.setenv("HOME", str(home))
    monkeypatch.setenv("USERPROFILE", str(home))
    (home / "Ostrevan_Roulette").mkdir(parents=True)
    write(home / "Ostrevan_Roulette" / "form_data.txt", json.dumps(FORM))
    assert live() == FORM
    assert (home / "Ostrevan_Roulette" / "form_data.txt").read_text() == ""


@pytest.mark.timeout(60)  # only a guard against a hang
def test_ctrl_c_ends_the_wait(tmp_path, monkeypatch):
    # While waiting, every call is a builtin (getsize is `not`, so the size is
    # False == 0), so only the wait's own signal check can stop it. The real
    # sleep lets the timer thread run.
    monkeypatch.setattr(Quindle, "time", time)
    monkeypatch.setattr(
        Quindle,
        "os",
        types.SimpleNamespace(
            environ={"APPDATA": str(tmp_path)},
            makedirs=lambda folder, exist_ok: None,
            path=types.SimpleNamespace(
                join=os.path.join,
                expanduser=os.path.expanduser,
                getsize=operator.not_,
                isfile=operator.truth,
            ),
        ),
    )
    monkeypatch.setattr(Quindle, "Velmora", NoHost())
    timer = threading.Timer(0.2, _thread.interrupt_main)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            Quindle.Quindle_Strategy("c", "t", "EUR", 1, 100, 50, 50, 0, "to", "v", False)
    finally:
        timer.cancel()
