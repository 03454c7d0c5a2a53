"""Command-line tool that plays and analyses the strategy on the stand-in host.

It runs from a clone (``python -m sim`` in the repository root) and puts the
stand-in host of ``host/`` on ``sys.path`` before the strategy module loads, so
the stand-in is never installed where it could shadow a real host.

Where things are: ``cli`` holds the commands and their options; each command
has a package of its own (``play``, ``analyse``, ``optimise``, ``runs``, ``form``,
``install_page``, its entry ``command``), and they share ``settings`` (the values,
options and checks of a setting, the targets, the saved form), ``records`` (the
data folder and the run journal), ``exact`` (the exact odds engine's figures),
``best`` (the ceiling and the search for the best progressions), ``output``
(text, files and charts) and ``console`` (refusals, exit statuses, stops and the
progress line).
"""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HOST_DIR = os.path.join(ROOT, "host")


def use_stand_in_host():
    if HOST_DIR not in sys.path:
        sys.path.insert(0, HOST_DIR)
