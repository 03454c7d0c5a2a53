"""A second interpreter in this process, through CPython's private module for
them: `_xxsubinterpreters` up to 3.12, `_interpreters` from 3.13 on, which
hands the error back instead of raising it."""

import importlib
import importlib.util

MODULE = next(
    (
        name
        for name in ("_interpreters", "_xxsubinterpreters")
        if importlib.util.find_spec(name) is not None
    ),
    None,
)


def error_in_second_interpreter(code):
    """What `code` raised in a new interpreter with this one's settings (shared
    GIL, every kind of extension module allowed), as 3.12 words it:
    "<class 'ImportError'>: message"; None when it raised nothing."""
    interpreters = importlib.import_module(MODULE)
    if MODULE == "_xxsubinterpreters":
        interp = interpreters.create(isolated=False)
        try:
            interpreters.run_string(interp, code)
        except interpreters.RunFailedError as failure:
            return str(failure)
        finally:
            interpreters.destroy(interp)
        return None
    interp = interpreters.create("legacy")
    try:
        failure = interpreters.run_string(interp, code)
    finally:
        interpreters.destroy(interp)
    if failure is None:
        return None
    kind = failure.type
    name = (
        kind.__qualname__
        if kind.__module__ == "builtins"
        else f"{kind.__module__}.{kind.__qualname__}"
    )
    return f"<class '{name}'>: {failure.msg}"
