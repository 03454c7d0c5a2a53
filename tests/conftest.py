"""Shared test set-up: the stand-in host goes on sys.path before Quindle loads."""
import os
import sys

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HOST_DIR = os.path.join(ROOT, "host")
if HOST_DIR not in sys.path:
    sys.path.insert(0, HOST_DIR)


@pytest.fixture
def symlink():
    """symlink(link, target) makes a symbolic link, or skips where none can be made."""
    def make(link, target):
        try:
            os.symlink(target, link)
        except OSError as error:  # Windows without the privilege to make links
            pytest.skip(f"symbolic links cannot be made here: {error}")
        if not os.path.islink(link):  # Wine reports success and makes nothing
            pytest.skip("symbolic links cannot be made here (made without error, not there)")
    return make
