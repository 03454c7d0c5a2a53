"""`python -m quindle_sim` started on Windows to be stopped by a console event (Ctrl+C,
Ctrl+Break): in a process group of its own, so that an event sent to it
reaches the child and not the test. Where Windows cannot send the event (Wine
has no console for it), a thread of the child raises its signal, as Python
does on the event, once the test makes a flag file."""

import os
import signal
import subprocess
from pathlib import Path

from support.clitools import sim_env
from support.fresh_python import start_python
from support.paths import ROOT

# The flag file and the signal number come first in argv. The thread polls:
# under Wine a thread blocked reading a pipe stalls the child's output too.
CHILD = """
import _thread, os, runpy, sys, threading, time
flag, signum = sys.argv.pop(1), int(sys.argv.pop(1))
def raise_once_flagged():
    while not os.path.exists(flag):
        time.sleep(0.02)
    _thread.interrupt_main(signum)
threading.Thread(target=raise_once_flagged, daemon=True).start()
runpy.run_module("quindle_sim", run_name="__main__", alter_sys=True)
"""

SIGNAL_OF_EVENT = {"CTRL_C_EVENT": "SIGINT", "CTRL_BREAK_EVENT": "SIGBREAK"}


def start_sim_to_stop(*args, data_dir, event):
    """The command started for `event`, one of SIGNAL_OF_EVENT's; its output in pipes."""
    flag = Path(f"{data_dir}-{event}")
    signum = getattr(signal, SIGNAL_OF_EVENT[event])
    process = start_python(
        flag,
        int(signum),
        *args,
        code=CHILD,
        cwd=ROOT,
        env=sim_env(data_dir),
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
        creationflags=subprocess.CREATE_NEW_PROCESS_GROUP,
    )
    process.console_event, process.event_flag = event, flag
    return process


def send_console_event(process):
    """The event the command was started for: sent, or raised by its own thread."""
    try:
        os.kill(process.pid, getattr(signal, process.console_event))
    except OSError:  # no console event here
        process.event_flag.touch()
