"""The display on a terminal: passing statuses redraw in place and fit the width,
so a narrow terminal keeps no trail of them. Driven through a pseudo-terminal."""

import os
import re

import pytest

from support.clitools import start_sim

pty = pytest.importorskip("pty", reason="needs a POSIX pseudo-terminal (pty)")
fcntl = pytest.importorskip("fcntl", reason="needs fcntl to size the pseudo-terminal")
termios = pytest.importorskip("termios", reason="needs termios to size the pseudo-terminal")

import struct  # noqa: E402


def on_terminal(*args, columns, data_dir):
    """Everything the command wrote to a terminal of that many columns."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    process = start_sim(*args, data_dir=data_dir, stdin=slave, stdout=slave, stderr=slave)
    os.close(slave)
    received = b""
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # the terminal closed with the last process holding it
            break
        if not chunk:
            break
        received += chunk
    os.close(master)
    assert process.wait(timeout=120) == 0, received.decode(errors="replace")
    return received.decode().replace("\r\n", "\n")


def statuses(text):
    """The passing statuses: what an erase starts and the next return ends (a line
    that stays ends with a line break)."""
    return re.findall(r"\r\x1b\[K([^\r\n]*)(?=\r)", text)


@pytest.mark.parametrize(
    "args, status",
    [
        (
            [
                "play",
                "--seed",
                "3",
                "--target",
                "First twelve",
                "--wait",
                "6",
                "--goal",
                "5",
                "--no-chart",
                "--speed",
                "inf",
            ],
            r"watching: dozen 1 missed [0-6]/6 in a row$",
        ),
        (
            [
                "analyse",
                "--chips",
                "1,2",
                "--goal",
                "10",
                "--max-loss",
                "30",
                "--seed",
                "2",
                "--runs",
                "300",
            ],
            r"(cross-check|base unit \d|chip \d) \[#*-*\] \d+/(300|10000), \d+ s$",
        ),
        # a space the search does not close at once, so that its progress line shows
        (
            [
                "optimise",
                "--balance",
                "1000",
                "--goal",
                "200",
                "--max-loss",
                "600",
                "--time-limit",
                "1.5",
            ],
            r"searching: best so far (-|\d+\.\d\d %)",
        ),
    ],
    ids=["play", "analyse", "optimise"],
)
@pytest.mark.parametrize("columns", [40, 100])
def test_statuses_fit_the_terminal_and_clear_before_each_line(tmp_path, args, status, columns):
    text = on_terminal(*args, columns=columns, data_dir=tmp_path)
    shown = [s for s in statuses(text) if s]
    assert any(re.match(status, s) for s in shown), shown[:5]
    assert all(len(s) < columns for s in shown)
    for line in text.split("\n"):  # a line that stays starts clean: no status left in front
        kept = line.rsplit("\r\x1b[K", 1)[-1]
        assert "\r" not in kept
