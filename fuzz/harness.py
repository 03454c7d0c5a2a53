"""What the fuzz targets share: the paths, the run loop (atheris, or a plain
replay of files), the reference-count checks and the outcome of a call.

A target defines `case(data)`, which turns the fuzz bytes into a call that
runs them once (with fresh hosts and files each time, so it can be repeated)
and raises Finding when the module disagrees with what is expected, plus the
fresh objects the call passes to the module. Every input checks the
reference counts of those objects around the call; every LEAK_CHECK_EVERY-th
input also repeats its call under tests/support/leakcheck.py.
"""

import os
import shlex
import sys
import types

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
for folder in (os.path.join(ROOT, "tests"), os.path.join(ROOT, "quindle_sim", "host"), ROOT):
    if folder not in sys.path:
        sys.path.insert(0, folder)

# Before a target changes its working folder.
SCRIPT = os.path.abspath(sys.argv[0])
LEAK_CHECK_EVERY = int(os.environ.get("QUINDLE_FUZZ_LEAK_EVERY", "500"))
# Checks that need a garbage collection (some 30 ms under ASan) run this often.
THOROUGH_EVERY = 50
_inputs = [0]


def thorough():
    """Whether this input also takes the checks that collect garbage."""
    return _inputs[0] % THOROUGH_EVERY == 0


class Finding(AssertionError):
    """The module did what no input may make it do."""


def outcome(call):
    """The call's result, or the type and text of what it raised."""
    try:
        return call()
    except Exception as error:  # the module must raise what the reference raises
        return type(error), str(error)


def raised_type(result):
    return (
        result[0]
        if isinstance(result, tuple)
        and len(result) == 2
        and isinstance(result[0], type)
        and issubclass(result[0], BaseException)
        else None
    )


def expect_equal(what, got, expected):
    if got != expected:
        raise Finding(f"{what}: module gave {got!r}, reference {expected!r}")


class Checked:
    """Runs each input's case with the reference-count checks around it."""

    def __init__(self, case):
        self.case = case
        self.inputs = 0

    def __call__(self, data):
        call, watched = self.case(data)
        self.inputs += 1
        _inputs[0] = self.inputs
        counts = [sys.getrefcount(obj) for obj in watched]
        call()
        after = [sys.getrefcount(obj) for obj in watched]
        if counts != after:
            changed = [
                (type(o).__name__, b, a) for o, b, a in zip(watched, counts, after) if b != a
            ]
            raise Finding(f"reference counts changed: {changed}")
        if LEAK_CHECK_EVERY and self.inputs % LEAK_CHECK_EVERY == 0:
            from support.leakcheck import assert_no_leaks

            assert_no_leaks(call, watched, warmup=2, repeat=40)


def input_files(paths):
    for path in paths:
        if os.path.isdir(path):
            for name in sorted(os.listdir(path)):
                yield os.path.join(path, name)
        else:
            yield path


def main(case, *, instrument=()):
    """Fuzzes `case` with atheris (libFuzzer's options and corpus folders as
    arguments), or with `--plain FILE|FOLDER...` runs each file once without
    the fuzzer: for coverage figures and for reproducing a finding in a debugger."""
    checked = Checked(case)
    if sys.argv[1:2] == ["--plain"]:
        for path in input_files(sys.argv[2:]):
            with open(path, "rb") as file:
                checked(file.read())
        print(f"{checked.inputs} inputs, no finding")
        return
    import importlib

    import atheris

    # Python code worth steering by (the tool's parsers, the references): its
    # functions get the fuzzer's edge counters too, in place.
    for name in instrument:
        module = importlib.import_module(name)
        for value in list(vars(module).values()):
            if isinstance(value, types.FunctionType) and value.__module__ == name:
                atheris.instrument_func(value)
    # libFuzzer starts argv[0] through the shell for -merge and -fork: the
    # interpreter and this script, then.
    command = f"{shlex.quote(sys.executable)} {shlex.quote(SCRIPT)}"
    atheris.Setup([command, *sys.argv[1:]], checked)
    atheris.Fuzz()
