"""The exit statuses of `python -m sim`, the one place they are chosen.

A stop signal's status is 128 + its number, as a shell reports a process the
signal ended: 130 for Ctrl+C (SIGINT), 143 for SIGTERM, 129 for SIGHUP, 149 for
Windows' Ctrl+Break (SIGBREAK, 21).
"""
from __future__ import annotations

import enum


class Exit(enum.IntEnum):
    OK = 0
    FAILED = 1        # the work failed, or a file or the journal could not be written after it
    USAGE = 2         # a refused value, form file, data folder or command line: nothing done
    LOCK_BUSY = 75    # another program held the database past --lock-timeout (sysexits' TEMPFAIL)
    BROKEN_PIPE = 141  # the reader of standard output went away (128 + SIGPIPE)


def stopped_by(signum: int) -> int:
    return 128 + int(signum)
