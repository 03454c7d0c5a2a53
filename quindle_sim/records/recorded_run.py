"""The frame of a command that the run journal keeps: `play`, `analyse` and `optimise`.

Once its settings are checked, such a command gets, before the first host call: its
data folder made and tried (quindle_sim.records.datadir), the stand-in reset and pointed at it,
the wait for the database's lock bounded (--lock-timeout), and its journal row, made
while stop signals are held, so that a stop cannot come between the row and the code
that keeps or drops it; the command releases them there (quindle_sim.console.stop_signals).
The ends earlier commands left pending are taken in then, and the journal is closed
however the command ends.
"""

from __future__ import annotations

import contextlib
import dataclasses
import random
import sqlite3

from quindle_sim.console import program, stop_signals
from quindle_sim.console.guard import say
from quindle_sim.records.datadir import check_data_dir, data_dir_from
from quindle_sim.records.journal import Journal
from quindle_sim.records.lock_notice import configure_lock_wait

DRAWN_SEEDS = 10**9  # a drawn seed stays short enough to type again


def seed_to_use(seed: int | None) -> tuple[int, bool]:
    """The seed given, or one drawn; and whether it was drawn."""
    if seed is not None:
        return seed, False
    return random.SystemRandom().randrange(DRAWN_SEEDS), True


@dataclasses.dataclass
class RecordedRun:
    journal: Journal
    run_id: int
    ended: bool = False  # the command has completed its row

    def drop(self) -> None:
        """Takes the row out again: the command never began its work."""
        try:
            self.journal.forget(self.run_id)
        except sqlite3.Error:  # the row stays "running"; `runs` shows it as abandoned
            pass


@contextlib.contextmanager
def recorded_run(args, kind: str, fields: dict, **stand_in):
    """Yields the RecordedRun of this command, with signals held; `fields` are its row's
    settings, `stand_in` what Velmora.configure takes besides the data folder."""
    import Velmora

    data_dir, named_by = data_dir_from(args.data_dir)
    check_data_dir(data_dir, named_by)
    Velmora.reset()
    Velmora.configure(data_dir=data_dir, **stand_in)
    configure_lock_wait(args)
    journal = Journal(data_dir, named_by)
    try:
        stop_signals.hold()  # released by the command, inside the code that keeps the row
        run = RecordedRun(journal, journal.start(kind, fields))
        for line in journal.merge_pending():
            say(program.of(args.command), line)
        yield run
    finally:
        journal.close()
