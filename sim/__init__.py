"""Command-line tool that plays and analyses the strategy on the stand-in host.

It runs from a clone (``python -m sim`` in the repository root) and puts the
stand-in host of ``host/`` on ``sys.path`` before the strategy module loads, so
the stand-in is never installed where it could shadow a real host.
"""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HOST_DIR = os.path.join(ROOT, "host")


def use_stand_in_host():
    if HOST_DIR not in sys.path:
        sys.path.insert(0, HOST_DIR)
