"""Where the repository, the stand-in host and the tests are."""

import os

TESTS_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROOT = os.path.dirname(TESTS_DIR)
HOST_DIR = os.path.join(ROOT, "quindle_sim", "host")
