"""Command-line tool that plays and analyses the strategy on the stand-in host.

It runs from a clone (``python -m sim`` in the repository root) and puts the
stand-in host of ``host/`` on ``sys.path`` before the strategy module loads, so
the stand-in is never installed where it could shadow a real host.

Where things are:

* ``cli``: the commands and their options; ``guard``: the one place that turns
  refusals, Ctrl+C and a closed output pipe into a line and an exit status;
* ``settings``: the settings ``play`` and ``analyse`` share, their options and
  every check made before the first host call; ``form``: the saved form;
* ``stop_signals``: Ctrl+C, SIGTERM, SIGHUP and the Windows console's stops, and the
  stretches they must not cut in half;
* ``datadir`` and ``journal``: the data folder checks and the run journal; ``round_log``:
  its rounds; ``liveness``: whether a run's process still lives; ``journal_reader``: the
  read-only reading of ``runs``; ``lock_notice``: the wait for another program's lock;
* ``play``, ``rounds``, ``analyse``, ``runs``, ``install_page``: the commands;
* for ``analyse``: ``analysis_settings`` (its sweeps), ``odds`` and ``plan_odds`` (the
  exact figures), ``crosscheck`` and ``host_analysis`` (the two simulations),
  ``interval``, ``analysis_report`` (the text), ``analysis_document`` (JSON, CSV),
  ``analysis_charts`` and ``files``.
"""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HOST_DIR = os.path.join(ROOT, "host")


def use_stand_in_host():
    if HOST_DIR not in sys.path:
        sys.path.insert(0, HOST_DIR)
