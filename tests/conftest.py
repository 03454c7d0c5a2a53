"""Shared test set-up: the stand-in host goes on sys.path before Quindle loads."""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HOST_DIR = os.path.join(ROOT, "host")
if HOST_DIR not in sys.path:
    sys.path.insert(0, HOST_DIR)
