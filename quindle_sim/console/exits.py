"""The exit statuses of the tool, the one place they are chosen.

A stop signal's status is 128 + its number, as a shell reports a process the
signal ended: 130 for Ctrl+C (SIGINT), 143 for SIGTERM, 129 for SIGHUP, 149 for
Windows' Ctrl+Break (SIGBREAK, 21).
"""

from __future__ import annotations

import enum


class Exit(enum.IntEnum):
    OK = 0
    FAILED = 1  # the work failed, or a file or the journal could not be written after it
    USAGE = 2  # a refused value, form file, data folder or command line: nothing done
    LOCK_BUSY = 75  # another program held the database past --lock-timeout (sysexits' TEMPFAIL)
    BROKEN_PIPE = 141  # the reader of standard output went away (128 + SIGPIPE)


def stopped_by(signum: int) -> int:
    return 128 + int(signum)


MEANINGS = (
    (str(Exit.OK), "done (also a run whose outcome was settled before a late stop signal)"),
    (
        str(Exit.FAILED),
        "the work failed, or a file or the journal could not be written after "
        "it (the line says which); also no form within --form-timeout, or a "
        "Python without the build",
    ),
    (
        str(Exit.USAGE),
        "a refused command line, value, form file or data folder: nothing was "
        "done, written or recorded",
    ),
    (
        str(Exit.LOCK_BUSY),
        "another program held the database's lock past --lock-timeout before anything was recorded",
    ),
    (
        "128+N",
        f"stopped by signal N, keeping what was done: {stopped_by(2)} Ctrl+C, "
        f"{stopped_by(15)} SIGTERM, {stopped_by(1)} SIGHUP, {stopped_by(21)} Ctrl+Break "
        f"or the console's close",
    ),
    (str(Exit.BROKEN_PIPE), "standard output was closed (its reader, such as head, ended)"),
)
"""What each exit status means, as --help and the README give it."""


def statuses_help() -> str:
    return "Exit statuses:\n" + "\n".join(
        f"  {status:<6} {meaning}" for status, meaning in MEANINGS
    )
