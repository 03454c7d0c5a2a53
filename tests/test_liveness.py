"""Telling a live run's process from one that ended: by process id, machine and
the start of the process, so that a process that got the same id later does not
pass for the run's."""

import os

import pytest

from quindle_sim.records import liveness
from support.fresh_python import start_python


def ended_process_id():
    child = start_python(code="pass")
    child.wait()
    return child.pid


@pytest.mark.parametrize(
    "change, gone",
    [
        ({}, False),  # this very process
        ({"process_started": "another start"}, True),  # its id, taken by a later process
        ({"pid": None}, True),  # a row of a tool that kept no process
        ({"host": "another-machine", "process_started": "another start"}, False),  # cannot tell
    ],
)
def test_a_row_is_live_only_while_its_own_process_runs(change, gone):
    row = {**liveness.this_process(), **change}
    if liveness.this_process()["process_started"] is None and not change:
        pytest.skip("no start time of a process can be read here")
    assert liveness.process_gone(row) is gone


def test_an_ended_process_is_gone():
    pid = ended_process_id()
    row = {**liveness.this_process(), "pid": pid}
    assert liveness.start_token(pid) is None and liveness.process_gone(row)


@pytest.mark.skipif(not hasattr(os, "waitid"), reason="needs waitid to leave a zombie")
def test_a_process_that_ended_but_was_not_yet_waited_for_is_gone():
    child = start_python(code="import time; time.sleep(0.3)")
    row = {
        **liveness.this_process(),
        "pid": child.pid,
        "process_started": liveness.start_token(child.pid),
    }
    assert not liveness.process_gone(row)
    os.waitid(os.P_PID, child.pid, os.WEXITED | os.WNOWAIT)  # ended, still a zombie
    try:
        assert liveness.process_gone(row)
    finally:
        child.wait()
