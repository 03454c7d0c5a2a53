"""Command-line tool that plays and analyses the strategy on the stand-in host.

It starts as the console command ``quindle`` or as ``python -m quindle_sim`` (see
__main__.py), and puts the stand-in host of ``host/`` beside it on ``sys.path``
before the strategy module loads: the stand-in is never installed at the top,
where it could shadow a real host.

Where things are: ``cli`` holds the table of commands; each command has a package
of its own (``play``, ``analyse``, ``optimise``, ``runs``, ``form``, ``install_page``:
its options in ``options``, its entry ``command``), and they share ``settings`` (the
values, options and checks of a setting, the targets, the saved form), ``records``
(the data folder, the run journal and the frame of a recorded run), ``exact`` (the
exact odds engine's figures), ``best`` (the ceiling and the search for the best
progressions), ``output`` (text, the outputs' checks, files and charts) and
``console`` (the parser, refusals, exit statuses, stops, the tool's name in its
messages and the progress line).
"""

import sys

# The names the tool gives itself in its messages, after how it was started.
MODULE = "python -m quindle_sim"
COMMAND = "quindle"


def _started_as_the_module() -> bool:
    # `python -m quindle_sim`: runpy imports this package before it runs __main__.py,
    # with sys.argv[0] still "-m".
    words = sys.orig_argv
    return sys.argv[:1] == ["-m"] and (
        "-mquindle_sim" in words
        or any(words[i : i + 2] == ["-m", "quindle_sim"] for i in range(len(words)))
    )


# The stop handlers go in first thing, holding any stop until __main__.py can take it;
# only a stop before this try meets Python's own handling. (The console command gets
# them from __main__.py, the first module it imports after this one.)
try:
    if _started_as_the_module():
        from quindle_sim.console import stop_signals

        stop_signals.install()
except KeyboardInterrupt:  # Python's own Ctrl+C handler, before ours took over
    sys.stderr.write(f"{MODULE}: interrupted\n")
    sys.exit(130)  # stopped_by(SIGINT) of quindle_sim.console.exits, which cannot be imported yet

import os  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HOST_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "host")


def use_stand_in_host():
    if HOST_DIR not in sys.path:
        sys.path.insert(0, HOST_DIR)
