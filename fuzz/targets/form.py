"""The saved form: the bytes as form_data.txt through read_data_from_file,
process_data and the set-up of a live run from it (number 0), each held
against the same steps in plain Python. A run whose form can never start it
must raise before the first host call; one that can must reach the host; an
empty form must be waited for, and only a form that was read is emptied."""

import json
import os
import tempfile

import harness
import Quindle
from support.clock import FakeClock
from support.fake_host import HOST_GLOBALS, FakeHost

LABELS = [
    "First twelve",
    "Second twelve",
    "Third twelve",
    "First column",
    "Second column",
    "Third column",
    "Wait dozen/column",
]
FTW_LABELS = ["FTW Dozen", "FTW Column"]
SLEEPS_BEFORE_WAITING = 25  # a half-written form is read 21 times, 20 sleeps apart


class Started(BaseException):
    """The run made its first host call: its settings were taken."""


class Waited(BaseException):
    """The run went on sleeping: it waits for a form."""


def read_data(path):
    if os.path.getsize(path) == 0:
        return None
    with open(path) as file:
        return json.loads(file.read())


def process_data(data):
    label, wait, text = (data.get(key) for key in ("option_menu_quindle", "qlWait", "QL_progs"))
    return label, wait, [int(piece.strip()) for piece in text.split(",") if piece.strip()]


def wait_count(stored):
    if stored == False or stored == " " or stored == "" or stored is None:  # noqa: E712
        return 0
    try:
        return int(stored)
    except (ValueError, TypeError, OverflowError):
        raise ValueError("no whole number") from None


def settings_outcome(data, base_unit):
    """How a live run from this parsed form ends before its first host call."""
    label, wait, progression = process_data(data)
    code = next((i + 1 for i, known in enumerate(LABELS) if label == known), None)
    ftw = code is None and any(label == known for known in FTW_LABELS)
    if code is None and not ftw:
        raise ValueError("no known target")
    scan_times = 0 if ftw else wait_count(wait)
    if code == 7 and scan_times < 1:
        raise ValueError("wait below 1")
    if not progression or not all(step > 0 for step in progression):
        raise ValueError("bad progression")
    if not base_unit > 0:
        raise ValueError("bad base unit")
    return "started"


def expected_run(content, data_outcome, base_unit):
    if not content or data_outcome is None:
        return "waited"
    if harness.raised_type(data_outcome):
        return data_outcome[0]
    try:
        return settings_outcome(data_outcome, base_unit)
    except Exception as error:
        return type(error)


def live_run(base_unit):
    clock = FakeClock()

    def sleep(seconds):
        clock.sleeps_made = getattr(clock, "sleeps_made", 0) + 1
        if clock.sleeps_made > SLEEPS_BEFORE_WAITING:
            raise Waited

    clock.sleep = sleep

    def started(*args):
        raise Started

    host = FakeHost(defaults={"max_bets": started, "is_light": started}, log_arguments=False)
    saved = {name: getattr(Quindle, name) for name in (*HOST_GLOBALS, "time")}
    host.install(clock)
    try:
        Quindle.Quindle_Strategy(
            "casino", "table", "EUR", base_unit, 100, 10, 50, 0, "to@example.org", "v1", False
        )
    except Started:
        return "started", host
    except Waited:
        return "waited", host
    except Exception as error:
        return type(error), host
    finally:
        for name, value in saved.items():
            setattr(Quindle, name, value)
    raise harness.Finding("the run returned without a host call")


# One APPDATA for the process: every input rewrites the same form file.
FOLDER = tempfile.TemporaryDirectory(prefix="quindle-fuzz-form-")
os.makedirs(os.path.join(FOLDER.name, "Ostrevan_Roulette"))


def case(data):
    folder = FOLDER.name
    path = os.path.join(folder, "Ostrevan_Roulette", "form_data.txt")
    base_unit = float(1 + data[:1].count(b"0"))  # fresh; 0 never: the form is what is fuzzed

    def call():
        with open(path, "wb") as file:
            file.write(data)
        module_data = harness.outcome(lambda: Quindle.read_data_from_file(path))
        expected_data = harness.outcome(lambda: read_data(path))
        # repr: the same parse gives the same text, NaN included.
        harness.expect_equal("read_data_from_file", repr(module_data), repr(expected_data))
        if isinstance(expected_data, dict):
            harness.expect_equal(
                "process_data",
                harness.outcome(lambda: Quindle.process_data(module_data)),
                harness.outcome(lambda: process_data(expected_data)),
            )
        previous = os.environ.get("APPDATA")
        os.environ["APPDATA"] = folder
        try:
            got, host = live_run(base_unit)
        finally:
            if previous is None:
                del os.environ["APPDATA"]
            else:
                os.environ["APPDATA"] = previous
        expected = expected_run(data, expected_data, base_unit)
        harness.expect_equal("live run from the form", got, expected)
        if got != "started" and host.log:
            raise harness.Finding(f"a run that cannot start called the host: {host.log[:3]}")
        consumed = not harness.raised_type(expected_data) and bool(data)
        harness.expect_equal("form emptied", os.path.getsize(path) == 0, consumed or not data)

    return call, [base_unit, path]


if __name__ == "__main__":
    harness.main(case, instrument=["__main__"])
