"""Runs pytest and writes its exit status to a file (first argument).

Under Wine a process can die of a function Wine lacks and still leave Wine
with exit status 0; a missing status file tells the caller the suite did not
finish."""

import os
import sys

import pytest

# As `python -m pytest` does: the working folder (the repository) first.
sys.path[0] = os.getcwd()
status = int(pytest.main(sys.argv[2:]))
with open(sys.argv[1], "w") as file:
    file.write(f"{status}\n")
sys.exit(status)
