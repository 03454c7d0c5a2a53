"""Importing Quindle, its globals, and the argument errors every function shares."""

import importlib
import inspect
import os
import sys

import pytest

import Quindle
from support import subinterpreters
from support.fake_host import bound
from support.fresh_python import run_python
from support.paths import HOST_DIR
from support.wheels import Wheel

SIGNATURES = {
    "read_data_from_file": ["file_path"],
    "process_data": ["data"],
    "get_corresponding_n": ["option", "casino", "table", "check", "result"],
    "scan_n_numbers": [
        "casino",
        "table",
        "currency",
        "balance",
        "initial_balance",
        "version",
        "scan_times",
        "option",
        "last_numbers",
        "just_start",
    ],
    "Quindle_Strategy": [
        "casino",
        "table",
        "currency",
        "base_unit",
        "initial_balance",
        "goal",
        "max_loss",
        "number",
        "to_addr",
        "version",
        "liveStats",
    ],
    "Quindle_Simulator": ["base_unit", "initial_balance", "goal", "max_loss"],
    # "unused" and "quiet" are our names for parameters the host only passes
    "Quindle_Percentage": ["base_unit", "initial_balance", "goal", "max_loss", "unused", "quiet"],
    "Quindle_Optimal_Base_Unit": [
        "casino",
        "table",
        "currency",
        "initial_balance",
        "goal",
        "max_loss",
        "unused",
    ],
}


def test_globals_are_bound_in_order_after_import():
    names = [n for n in vars(Quindle) if not n.startswith("__")]
    assert names == [
        "Velmora",
        "np",
        "time",
        "Plotvane",
        "datetime",
        "os",
        "json",
        "Oddsmill",
        "read_data_from_file",
        "process_data",
        "get_corresponding_n",
        "scan_n_numbers",
        "Quindle_Strategy",
        "Quindle_Simulator",
        "Quindle_Percentage",
        "Quindle_Optimal_Base_Unit",
    ]
    import datetime
    import json
    import time

    import numpy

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
    result = run_python(
        path=[HOST_DIR],
        code="""
        import sys, importlib
        import Quindle
        Quindle.Quindle_Simulator = "replaced"
        del sys.modules["Quindle"]
        print(importlib.import_module("Quindle").Quindle_Simulator)
    """,
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "replaced"


@pytest.mark.parametrize("blocked", ["Velmora", "numpy", "Plotvane", "Oddsmill"])
def test_missing_module_fails_import_and_a_later_import_succeeds(blocked):
    result = run_python(
        path=[HOST_DIR],
        code=f"""
        import sys, importlib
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
    """,
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "ok"


def test_host_module_not_found_is_the_plain_import_error():
    env = dict(os.environ, PYTHONPATH="")  # no stand-in host on the path
    result = run_python(
        code="""
        try:
            import Quindle
        except ModuleNotFoundError as e:
            print(e.name, e)
    """,
        env=env,
    )
    assert result.stdout.strip() == "Velmora No module named 'Velmora'"


@pytest.mark.skipif(subinterpreters.MODULE is None, reason="this Python has no subinterpreters")
def test_second_interpreter_is_refused():
    failure = subinterpreters.error_in_second_interpreter(
        f"import sys; sys.path.insert(0, {HOST_DIR!r}); import Quindle"
    )
    assert failure == (
        "<class 'ImportError'>: Interpreter change detected - this module can only be loaded "
        "into one interpreter per process."
    )


@pytest.mark.parametrize("name", sorted(SIGNATURES))
def test_signatures_are_introspectable(name):
    assert list(inspect.signature(getattr(Quindle, name)).parameters) == SIGNATURES[name]


@pytest.mark.parametrize("name", sorted(SIGNATURES))
def test_wrong_argument_count(name):
    count = len(SIGNATURES[name])
    plural = "" if count == 1 else "s"
    function = getattr(Quindle, name)
    for given in (0, count - 1, count + 1):
        with pytest.raises(TypeError) as error:
            function(*range(given))
        assert str(error.value) == (
            f"{name}() takes exactly {count} positional argument{plural} ({given} given)"
        )


@pytest.mark.parametrize(
    "call, message",
    [
        (
            lambda: Quindle.Quindle_Simulator(1, 2, goal=3),
            "Quindle_Simulator() takes exactly 4 positional arguments (3 given)",
        ),
        (
            lambda: Quindle.Quindle_Simulator(1, goal=3, max_loss=4),
            "Quindle_Simulator() takes exactly 4 positional arguments (1 given)",
        ),
        (
            lambda: Quindle.Quindle_Simulator(1, 2, 3, 4, 5, goal=3),
            "Quindle_Simulator() takes exactly 4 positional arguments (5 given)",
        ),
        (
            lambda: Quindle.Quindle_Simulator(1, 2, 3, 4, colour="red"),
            "Quindle_Simulator() got an unexpected keyword argument 'colour'",
        ),
        (
            lambda: Quindle.Quindle_Simulator(1, 2, 3, 4, loss=5),
            "Quindle_Simulator() got an unexpected keyword argument 'loss'",
        ),
        (
            lambda: Quindle.Quindle_Optimal_Base_Unit(1, 2, 3, 4, 5, 6, 7, quiet=True),
            "Quindle_Optimal_Base_Unit() got an unexpected keyword argument 'quiet'",
        ),
        (
            lambda: Quindle.Quindle_Simulator(1, 2, 3, max_loss=4, base_unit=1),
            "Quindle_Simulator() got multiple values for argument 'base_unit'",
        ),
        (
            lambda: Quindle.Quindle_Percentage(1, 100, 10, 40, None, True, goal=3),
            "Quindle_Percentage() got multiple values for argument 'goal'",
        ),
        (
            lambda: Quindle.process_data(1, data=2),
            "process_data() got multiple values for argument 'data'",
        ),
        (
            lambda: Quindle.get_corresponding_n("FTW Dozen", "c", "t", False, Result=1),
            "get_corresponding_n() takes exactly 5 positional arguments (4 given)",
        ),
    ],
)
def test_keyword_errors(call, message):
    with pytest.raises(TypeError) as error:
        call()
    assert str(error.value) == message


# Each call: a function, the arguments of its positional call, the parameters
# then given by name instead (the last ones, in this order), its answer if the
# row knows it, and the host calls it makes.
BY_NAME = [
    ("read_data_from_file", ("FORM",), ["file_path"], None, []),
    (
        "get_corresponding_n",
        ("FTW Column", "c", "t", False, 14),
        ["result", "check", "table", "casino", "option"],
        5,
        [],
    ),
    (
        "Quindle_Simulator",
        (1, 100, 5, 50),
        ["max_loss", "goal", "initial_balance", "base_unit"],
        None,
        [],
    ),
    ("Quindle_Simulator", (1, 100, 5, 50), ["max_loss", "goal"], None, []),
    (
        "Quindle_Percentage",
        (1, 100, 5, 30, None, True),
        ["quiet", "unused", "max_loss", "goal", "initial_balance", "base_unit"],
        None,
        [],
    ),
    # estimates from the table below: chip 2's is the best
    (
        "Quindle_Optimal_Base_Unit",
        ("C", "T", "EUR", 100, 20, 60, "x"),
        ["unused", "max_loss", "goal", "initial_balance", "currency", "table", "casino"],
        (2, 20.0),
        [("get_base_units", "C", "T", "EUR")],
    ),
]
ESTIMATES = {1: 10.0, 2: 20.0}


@pytest.mark.parametrize(
    "name, args, by_name, answer, host_calls",
    BY_NAME,
    ids=[f"{row[0]}-{len(row[2])}" for row in BY_NAME],
)
def test_keywords_in_any_order_equal_the_positional_call(
    fake_host, tmp_path, name, args, by_name, answer, host_calls
):
    form = tmp_path / "form.txt"
    form.write_text('{"QL_progs": "1, 2"}')
    args = tuple(str(form) if arg == "FORM" else arg for arg in args)
    function = getattr(Quindle, name)
    keywords = {param: dict(zip(SIGNATURES[name], args))[param] for param in by_name}
    leading = args[: len(args) - len(by_name)]
    estimate = (
        (lambda chip, *rest: ESTIMATES[chip])
        if name == "Quindle_Optimal_Base_Unit"
        else Quindle.Quindle_Percentage
    )

    def outcome(call):
        # Each call on a fresh seeded wheel and a fresh table of the chips 1 and 2.
        host = fake_host(defaults={"get_base_units": lambda casino, table, currency: [1, 2]})
        with bound("Oddsmill", Wheel(seed=4)) as wheel, bound("Quindle_Percentage", estimate):
            return call(), wheel.drawn, host.log

    positional = outcome(lambda: function(*args))
    assert outcome(lambda: function(*leading, **keywords)) == positional
    assert positional[2] == host_calls
    if answer is not None:
        assert positional[0] == answer


def test_replaced_host_module_is_used(fake_host):
    host = fake_host(
        defaults={"result_check": lambda casino, table, place: 0 if place == 1 else 26}
    )
    assert Quindle.get_corresponding_n("FTW Dozen", "c", "t", True, 0) == 3
    assert host.calls("result_check") == [("c", "t", 1), ("c", "t", 2)]
