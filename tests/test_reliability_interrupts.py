"""Ctrl+C during each long wait ends the call with KeyboardInterrupt.

Each wait runs in a child process (support/waits.py) set up to wait for
ever. The Ctrl+C is a SIGINT from the test once the child is waiting, or comes
from a thread of the child, which only runs when the wait gives it a turn. The
timeout only catches a hang (the child is then killed); nothing here is timed.
"""

import os
import signal
import subprocess
import time

import pytest

from support import waits
from support.fresh_python import start_python

SCRIPT = waits.__file__
HANG_GUARD = 20  # seconds
SENDERS = [
    pytest.param(
        "sigint", marks=pytest.mark.skipif(os.name != "posix", reason="sends a POSIX SIGINT")
    ),
    "thread",
]


@pytest.mark.parametrize("sender", SENDERS)
@pytest.mark.parametrize("wait", sorted(waits.WAITS))
def test_ctrl_c_ends_the_wait(wait, sender, tmp_path):
    arguments = [wait, tmp_path]
    if sender == "thread":
        arguments.append("thread")
    child = start_python(
        *arguments, script=SCRIPT, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True
    )
    try:
        assert child.stdout.readline().strip() == "ready"
        if sender == "sigint":
            time.sleep(0.3)  # let it get into the wait; the wait has no end of its own
            child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=HANG_GUARD)
    except subprocess.TimeoutExpired:
        child.kill()
        child.communicate()
        pytest.fail(f"{wait}: still running {HANG_GUARD} s after the Ctrl+C")
    # The last line; the base unit search prints its notice before waiting.
    assert (out.strip().splitlines()[-1:], child.returncode) == (["interrupted"], 0), err[-2000:]
    if wait == "form":
        form = tmp_path / "Ostrevan_Roulette" / "form_data.txt"
        assert form.read_text() == ""
