"""`python -m quindle_sim` on a command line from the bytes (one argument a line; the
bytes after the first NUL are a form file, named by the argument FORM), run
in this process up to the first host call (a stand-in host whose reset stops
the command there). A traceback is a finding, and so is a refusal (status 2)
that is not one line on standard error."""

import contextlib
import io
import os
import tempfile

import harness
import Velmora
from quindle_sim import cli

FOLDER = tempfile.TemporaryDirectory(prefix="quindle-fuzz-sim-")
FORM = os.path.join(FOLDER.name, "form.json")
# Relative paths in a command line land in this folder; the data folder too.
os.chdir(FOLDER.name)
os.environ["VELMORA_DATA_DIR"] = os.path.join(FOLDER.name, "data")
# install-page runs the installer in a process of its own: nothing to parse here.
SKIPPED_COMMANDS = {"install-page"}


class ChecksPassed(BaseException):
    """The command took every value and went on to the host."""


def refuse_host(*args, **kwargs):
    raise ChecksPassed


Velmora.reset = refuse_host


def confined(argument):
    # The fuzzer may name any file to write (--json, --output, --file): only
    # names inside the folder above are let through.
    return "/" not in argument and "\\" not in argument and not argument.startswith("~")


def case(data):
    command_line, _, form = data.partition(b"\0")
    argv = (
        [line.decode("utf-8", "surrogateescape") for line in command_line.split(b"\n")]
        if command_line
        else []
    )
    if not all(map(confined, argv)) or (argv and argv[0] in SKIPPED_COMMANDS):
        return (lambda: None), []
    argv = [FORM if argument == "FORM" else argument for argument in argv]

    def call():
        with open(FORM, "wb") as file:
            file.write(form)
        with (
            contextlib.redirect_stdout(io.StringIO()),
            contextlib.redirect_stderr(io.StringIO()) as errors,
        ):
            try:
                status = cli.main(argv)
            except ChecksPassed:
                return
            except SystemExit as end:
                status = end.code
        text = errors.getvalue()
        # "\n" only: the user's own text may hold other line separators.
        if status == 2 and (text.count("\n") != 1 or not text.endswith("\n")):
            raise harness.Finding(f"a refusal of {argv!r} is not one line: {errors.getvalue()!r}")
        if status not in (0, 1, 2):
            raise harness.Finding(f"{argv!r} ended with status {status!r}: {errors.getvalue()!r}")

    return call, [argv]


if __name__ == "__main__":
    harness.main(
        case,
        instrument=[
            "quindle_sim.cli",
            "quindle_sim.settings.values",
            "quindle_sim.settings.numbers",
            "quindle_sim.settings.plan",
            "quindle_sim.settings.setting",
            "quindle_sim.settings.saved_form",
            "quindle_sim.analyse.settings",
            "quindle_sim.optimise.settings",
            "quindle_sim.records.datadir",
            "quindle_sim.output.paths",
            "quindle_sim.output.files",
        ],
    )
