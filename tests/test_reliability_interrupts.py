"""Ctrl+C during each long wait ends the call with KeyboardInterrupt.

Each wait runs in a child process (reliability_waits.py) set up to wait for
ever; the test sends it SIGINT once it is waiting, or on Windows, which has no
such signal to send, the child interrupts itself from a timer thread. The
timeout only catches a hang (the child is then killed); nothing here is timed.
"""
import os
import signal
import subprocess
import sys
import time

import pytest

from reliability_waits import WAITS

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "reliability_waits.py")
HANG_GUARD = 20  # seconds
INTO_THE_WAIT = 0.3  # seconds; the wait has no end of its own
SELF_INTERRUPT = [str(INTO_THE_WAIT)] if os.name == "nt" else []


@pytest.mark.parametrize("wait", sorted(WAITS))
def test_ctrl_c_ends_the_wait(wait, tmp_path):
    child = subprocess.Popen([sys.executable, SCRIPT, wait, str(tmp_path), *SELF_INTERRUPT],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline().strip() == "ready"
        if not SELF_INTERRUPT:
            time.sleep(INTO_THE_WAIT)
            child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=HANG_GUARD)
    except subprocess.TimeoutExpired:
        child.kill()
        child.communicate()
        pytest.fail(f"{wait}: still running {HANG_GUARD} s after the interrupt")
    # The last line; the base unit search prints its notice before waiting.
    assert (out.strip().splitlines()[-1:], child.returncode) == (["interrupted"], 0), err[-2000:]
    if wait == "form":
        form = tmp_path / "Ostrevan_Roulette" / "form_data.txt"
        assert form.read_text() == ""
