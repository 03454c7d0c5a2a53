"""A fresh interpreter for what runs once per process (a module's body at its
first import, the installer's installation at its import) and for the tool as
a user starts it: `python -c CODE`, `python -m MODULE` or `python SCRIPT`, with
its arguments.

`path` puts folders first on the child's sys.path, in that order (the stand-in
host, tests/ for support/, a folder holding a copy of a module); only code gets
them, as a module or a script finds its own. `env` is the child's whole
environment (this process's when None), as subprocess takes it.
"""

import subprocess
import sys
import textwrap


def command(*arguments, code=None, module=None, script=None, path=(), options=()):
    """The command line; exactly one of code, module and script."""
    if sum(what is not None for what in (code, module, script)) != 1:
        raise TypeError("give one of code, module and script")
    if path and code is None:
        raise TypeError("path is only for code")
    if code is not None:
        prelude = (
            f"import sys\nsys.path[:0] = {[str(folder) for folder in path]!r}\n" if path else ""
        )
        program = ["-c", prelude + textwrap.dedent(code)]
    else:
        program = ["-m", module] if module is not None else [str(script)]
    return [sys.executable, *options, *program, *map(str, arguments)]


def run_python(
    *arguments,
    code=None,
    module=None,
    script=None,
    path=(),
    options=(),
    env=None,
    cwd=None,
    timeout=120,
):
    """Runs the child to its end: its exit status, stdout and stderr as text."""
    return subprocess.run(
        command(*arguments, code=code, module=module, script=script, path=path, options=options),
        capture_output=True,
        text=True,
        env=env,
        cwd=cwd,
        timeout=timeout,
    )


def start_python(
    *arguments,
    code=None,
    module=None,
    script=None,
    path=(),
    options=(),
    env=None,
    cwd=None,
    **popen,
):
    """Starts the child and returns its Popen; `popen` says what to do with its streams."""
    return subprocess.Popen(
        command(*arguments, code=code, module=module, script=script, path=path, options=options),
        env=env,
        cwd=cwd,
        **popen,
    )
