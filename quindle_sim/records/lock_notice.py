"""Waiting for the database lock of another program: said once, after about a
second, and given up after --lock-timeout seconds (the stand-in's database
does the waiting; see Velmora.configure's lock_timeout and lock_notice)."""

from __future__ import annotations

import sys

from quindle_sim.console import program

DEFAULT_LOCK_TIMEOUT = 60.0


class LockNotice:
    def __init__(self, prog: str):
        self.prog = prog
        self.said = False

    def __call__(self, path, timeout) -> None:
        if self.said:
            return
        self.said = True
        print(
            f"{self.prog}: waiting for the database lock on {path}, which another program "
            f"holds; giving up after {timeout:g} s (--lock-timeout)",
            file=sys.stderr,
            flush=True,
        )


def configure_lock_wait(args) -> None:
    import Velmora

    Velmora.configure(
        lock_timeout=args.lock_timeout, lock_notice=LockNotice(program.of(args.command))
    )
