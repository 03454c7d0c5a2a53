"""Importing Quindle, its globals, and the argument errors every function shares."""
import importlib
import inspect
import os
import subprocess
import sys
import textwrap

import pytest

from conftest import HOST_DIR

import Quindle

SIGNATURES = {
    "read_data_from_file": ["file_path"],
    "process_data": ["data"],
    "get_corresponding_n": ["option", "casino", "table", "check", "result"],
    "scan_n_numbers": ["casino", "table", "currency", "balance", "initial_balance", "version",
                       "scan_times", "option", "last_numbers", "just_start"],
    "Quindle_Strategy": ["casino", "table", "currency", "base_unit", "initial_balance", "goal",
                         "max_loss", "number", "to_addr", "version", "liveStats"],
    "Quindle_Simulator": ["base_unit", "initial_balance", "goal", "max_loss"],
    "Quindle_Percentage": None,  # six parameters; the last two are ours to name
    "Quindle_Optimal_Base_Unit": None,  # seven
}
COUNTS = {"Quindle_Percentage": 6, "Quindle_Optimal_Base_Unit": 7}


def run_python(code, *, env=None):
    """Runs `code` in a fresh interpreter (the module body runs once per process)."""
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True,
                          text=True, timeout=120, env=env)


def test_globals_are_bound_in_order_after_import():
    names = [n for n in vars(Quindle) if not n.startswith("__")]
    assert names == ["Velmora", "np", "time", "Plotvane", "datetime", "os", "json", "Oddsmill",
                     "read_data_from_file", "process_data", "get_corresponding_n",
                     "scan_n_numbers", "Quindle_Strategy", "Quindle_Simulator",
                     "Quindle_Percentage", "Quindle_Optimal_Base_Unit"]
    import datetime
    import json
    import numpy
    import time
    assert Quindle.np is numpy and Quindle.time is time and Quindle.json is json
    assert Quindle.os is os and Quindle.datetime is datetime.datetime
    # importlib gives the module these from its spec (the create step sets none).
    spec = importlib.util.find_spec("Quindle")
    assert Quindle.__file__ == spec.origin
    assert Quindle.__loader__ is spec.loader and Quindle.__package__ == ""


def test_reimport_returns_the_same_object():
    first = sys.modules.pop("Quindle")
    try:
        again = importlib.import_module("Quindle")
        assert again is first
        assert importlib.reload(again) is first
    finally:
        sys.modules["Quindle"] = first


def test_reimport_keeps_replaced_functions():
    # The exec step runs once: a second import must not rebind the functions.
    result = run_python(f"""
        import sys, importlib
        sys.path.insert(0, {HOST_DIR!r})
        import Quindle
        Quindle.Quindle_Simulator = "replaced"
        del sys.modules["Quindle"]
        print(importlib.import_module("Quindle").Quindle_Simulator)
    """)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "replaced"


@pytest.mark.parametrize("blocked", ["Velmora", "numpy", "Plotvane", "Oddsmill"])
def test_missing_module_fails_import_and_a_later_import_succeeds(blocked):
    result = run_python(f"""
        import sys, importlib
        sys.path.insert(0, {HOST_DIR!r})
        sys.modules[{blocked!r}] = None
        try:
            importlib.import_module({blocked!r})
        except ImportError as e:
            expected = (type(e), str(e))
        try:
            import Quindle
        except ImportError as e:
            assert (type(e), str(e)) == expected, (e, expected)
        else:
            raise SystemExit("import succeeded without " + {blocked!r})
        assert "Quindle" not in sys.modules
        del sys.modules[{blocked!r}]
        import Quindle
        assert callable(Quindle.Quindle_Simulator)
        print("ok")
    """)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "ok"


def test_host_module_not_found_is_the_plain_import_error():
    env = dict(os.environ, PYTHONPATH="")  # no stand-in host on the path
    result = run_python("""
        try:
            import Quindle
        except ModuleNotFoundError as e:
            print(e.name, e)
    """, env=env)
    assert result.stdout.strip() == "Velmora No module named 'Velmora'"


def test_second_interpreter_is_refused():
    interpreters = pytest.importorskip("_xxsubinterpreters")
    interp = interpreters.create(isolated=False)
    try:
        with pytest.raises(interpreters.RunFailedError) as failure:
            interpreters.run_string(interp, f"import sys; sys.path.insert(0, {HOST_DIR!r}); "
                                            "import Quindle")
    finally:
        interpreters.destroy(interp)
    assert str(failure.value) == (
        "<class 'ImportError'>: Interpreter change detected - this module can only be loaded "
        "into one interpreter per process.")


@pytest.mark.parametrize("name", sorted(SIGNATURES))
def test_signatures_are_introspectable(name):
    params = list(inspect.signature(getattr(Quindle, name)).parameters)
    expected = SIGNATURES[name]
    if expected is None:
        assert len(params) == COUNTS[name]
        assert params[:4] == (["base_unit", "initial_balance", "goal", "max_loss"]
                              if name == "Quindle_Percentage" else
                              ["casino", "table", "currency", "initial_balance"])
    else:
        assert params == expected


def _params(name):
    return list(inspect.signature(getattr(Quindle, name)).parameters)


@pytest.mark.parametrize("name", sorted(SIGNATURES))
def test_wrong_argument_count(name):
    count = len(_params(name))
    plural = "" if count == 1 else "s"
    function = getattr(Quindle, name)
    for given in (0, count - 1, count + 1):
        with pytest.raises(TypeError) as error:
            function(*range(given))
        assert str(error.value) == (
            f"{name}() takes exactly {count} positional argument{plural} ({given} given)")


@pytest.mark.parametrize("call, message", [
    (lambda: Quindle.Quindle_Simulator(1, 2, goal=3),
     "Quindle_Simulator() takes exactly 4 positional arguments (3 given)"),
    (lambda: Quindle.Quindle_Simulator(1, goal=3, max_loss=4),
     "Quindle_Simulator() takes exactly 4 positional arguments (1 given)"),
    (lambda: Quindle.Quindle_Simulator(1, 2, 3, 4, 5, goal=3),
     "Quindle_Simulator() takes exactly 4 positional arguments (5 given)"),
    (lambda: Quindle.Quindle_Simulator(1, 2, 3, 4, colour="red"),
     "Quindle_Simulator() got an unexpected keyword argument 'colour'"),
    (lambda: Quindle.Quindle_Simulator(1, 2, 3, max_loss=4, base_unit=1),
     "Quindle_Simulator() got multiple values for keyword argument 'base_unit'"),
    (lambda: Quindle.process_data(1, data=2),
     "process_data() got multiple values for keyword argument 'data'"),
    (lambda: Quindle.get_corresponding_n("FTW Dozen", "c", "t", False, Result=1),
     "get_corresponding_n() takes exactly 5 positional arguments (4 given)"),
])
def test_keyword_errors(call, message):
    with pytest.raises(TypeError) as error:
        call()
    assert str(error.value) == message


def test_keywords_in_any_order_equal_positional_call(tmp_path):
    form = tmp_path / "form.txt"
    form.write_text('{"QL_progs": "1, 2"}')
    assert Quindle.read_data_from_file(file_path=str(form)) == Quindle.read_data_from_file(
        str(form))
    a = Quindle.get_corresponding_n("FTW Column", "c", "t", False, 14)
    b = Quindle.get_corresponding_n(result=14, check=False, table="t", casino="c",
                                    option="FTW Column")
    assert a == b == 5


def test_replaced_host_module_is_used(monkeypatch):
    asked = []

    class FakeVelmora:
        @staticmethod
        def result_check(casino, table, place):
            asked.append((casino, table, place))
            return 0 if place == 1 else 26

    monkeypatch.setattr(Quindle, "Velmora", FakeVelmora)
    assert Quindle.get_corresponding_n("FTW Dozen", "c", "t", True, 0) == 3
    assert asked == [("c", "t", 1), ("c", "t", 2)]
