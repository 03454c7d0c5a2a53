"""Ctrl+C and a closed output pipe: the commands stop with one line (or none) and keep
what they had. Ctrl+C is SIGINT on POSIX and CTRL_C_EVENT to a child in a process
group of its own on Windows; where Windows cannot send that event (Wine has no
console for it), the child's own thread raises it, as _thread.interrupt_main does
for a Ctrl+C, once the test makes a flag file."""

import json
import os
import re
import signal
import time

import pytest

from support.clitools import (
    HANG_GUARD,
    LONG_SOLVES,
    PROG,
    finish,
    journal,
    read_until,
    round_lines,
    start_sim,
)
from support.windows_child import send_console_event, start_sim_to_stop


def start(*args, data_dir):
    if os.name != "nt":
        return start_sim(*args, data_dir=data_dir)
    return start_sim_to_stop(*args, data_dir=data_dir, event="CTRL_C_EVENT")


def ctrl_c(process):
    if os.name != "nt":
        process.send_signal(signal.SIGINT)
    else:
        send_console_event(process)


@pytest.mark.parametrize(
    "settings, wait_for, rounds",
    [
        (["--target", "Wait dozen/column", "--wait", "1"], r"round +3 ", 3),
        (["--target", "First twelve", "--wait", "12"], r"Simulated table time", 0),
    ],
    ids=["after three rounds", "while watching the table"],
)
def test_ctrl_c_in_play_keeps_the_run_with_its_chart(tmp_path, settings, wait_for, rounds):
    player = start(
        "play",
        "--seed",
        "7",
        *settings,
        "--goal",
        "500",
        "--max-loss",
        "100",
        "--speed",
        "400",
        data_dir=tmp_path,
    )
    shown = read_until(player, wait_for)
    time.sleep(0.2)  # well into the run, not in its first host call
    ctrl_c(player)
    out, err = finish(player)
    out = "".join(shown) + out
    assert player.returncode == 130, out + err
    (line,) = err.splitlines()
    stopped = re.fullmatch(
        rf"{PROG} play: interrupted after (\d+) round\(s\): booked "
        r"balance (\S+), table balance (\S+?)(?: \((\S+) in chips on the "
        r"table\))?; kept as run (\d+) in (.+), chart (.+)",
        line,
    )
    assert stopped, line
    (row,) = journal(tmp_path)
    assert row["outcome"] == "interrupted" and row["message"] == "stopped by Ctrl+C"
    assert row["rounds"] == int(stopped.group(1)) == len(round_lines(out))
    assert row["rounds"] >= rounds and row["run_id"] == int(stopped.group(5))
    assert (str(row["final_balance"]), str(row["table_balance"])) == stopped.group(2, 3)
    # Chips on the table are booked, or about to be (cut short just before the booking).
    on_table = float(stopped.group(4) or 0)
    assert row["final_balance"] in (row["table_balance"], round(row["table_balance"] + on_table, 2))
    spins, balances = json.loads(row["spins"]), json.loads(row["balances"])
    assert spins[0] == 0 and spins[-1] == row["rounds"] and balances[-1] == row["final_balance"]
    assert spins == sorted(set(spins)) and len(balances) == len(spins)  # no repeated point
    assert row["chart"] == stopped.group(7) and open(row["chart"], "rb").read(4) == b"\x89PNG"
    assert row["record_id"] is None and not list((tmp_path / "outbox").iterdir())


def test_ctrl_c_in_the_cross_check_keeps_its_runs_and_prints_the_exact_sections(tmp_path):
    analysis = start(
        "analyse",
        "--runs",
        "100000",
        "--goal",
        "20,30",
        "--seed",
        "1",
        "--json",
        tmp_path / "analysis.json",
        "--charts",
        tmp_path / "odds-charts",
        data_dir=tmp_path,
    )
    shown = read_until(analysis, r"3\. Cross-check by simulation: 100000 ")
    time.sleep(1)  # some hundred runs
    ctrl_c(analysis)
    out, err = finish(analysis)
    out = "".join(shown) + out
    assert analysis.returncode == 130, out + err
    (line,) = err.splitlines()
    stopped = re.fullmatch(
        rf"{PROG} analyse: interrupted in the cross-check after (\d+) "
        r"of 100000 runs; kept as analysis (\d+) in .+, json (.+), chart .+",
        line,
    )
    assert stopped and int(stopped.group(1)) > 0, line
    runs = int(stopped.group(1))
    assert f"Interrupted after {runs} of 100000 runs:" in out
    assert re.search(rf"Reached the goal: \d+ of {runs} runs = ", out)
    assert re.search(
        r"^4\. Per chip of the table.*^5\. What the host's own analysis.*"
        r"Not run: the analysis was interrupted before the host's estimates.*"
        r"^6\. Sweep of goal and loss limit",
        out,
        re.M | re.S,
    )
    assert "Please wait" not in out
    doc = json.loads((tmp_path / "analysis.json").read_text())
    assert (doc["status"], doc["unfinished"], doc["host"]["status"]) == (
        "interrupted",
        ["cross_check", "host"],
        "not run",
    )
    assert doc["cross_check"]["runs_done"] == runs and doc["sweeps"]
    assert sorted(p.name for p in (tmp_path / "odds-charts").iterdir()) == [
        "ceiling-stake-per-balance.png",
        "final-balance-distribution.png",
        "goal-chance-best-plans.png",
        "goal-chance-heatmap-progression-1-2-4-8.png",
        "goal-chance-per-chip.png",
    ]
    (row,) = journal(tmp_path)
    assert (row["outcome"], row["message"]) == ("interrupted", "stopped by Ctrl+C")
    assert row["run_id"] == int(stopped.group(2)) and json.loads(row["details"]) == doc


def test_ctrl_c_in_the_exact_solves_keeps_the_figures_finished(tmp_path):
    analysis = start(
        *LONG_SOLVES, "--json", tmp_path / "a.json", "--csv", tmp_path / "a.csv", data_dir=tmp_path
    )
    shown = read_until(analysis, r"^Table ")
    time.sleep(1)
    ctrl_c(analysis)
    out, err = finish(analysis)
    out = "".join(shown) + out
    assert analysis.returncode == 130, out + err
    (line,) = err.splitlines()
    stopped = re.fullmatch(
        rf"{PROG} analyse: interrupted while working out the exact "
        r"figures; kept as analysis (\d+) in .+, json .+, csv .+",
        line,
    )
    assert stopped, line
    doc = json.loads((tmp_path / "a.json").read_text())
    assert doc["status"] == "interrupted"
    assert {"chips", "best", "cross_check", "host"} <= set(doc["unfinished"])
    if doc["plan"] is None:
        assert (
            "Not worked out: the analysis was interrupted before the exact figures of your "
            "plan" in out
        )
    else:
        assert re.search(rf"^   Won +{100 * doc['plan']['goal_chance']:.2f} %$", out, re.M)
    rows = doc["chips"]["rows"]
    assert (
        len(re.findall(r"^   \S+ +yes +\d+\.\d\d ", out, re.M))
        == sum(row["live"] is not None for row in rows)
        < len(rows)
    )
    for what in ("the search for the best progression", "the cross-check", "the host's estimates"):
        assert f"Not run: the analysis was interrupted before {what}" in out
    csv_rows = (tmp_path / "a.csv").read_text().splitlines()
    assert sum(row.startswith("plan,") for row in csv_rows) == (10 if doc["plan"] else 0)
    (row,) = journal(tmp_path)
    assert (row["outcome"], row["message"]) == ("interrupted", "stopped by Ctrl+C")
    assert row["run_id"] == int(stopped.group(1)) and json.loads(row["details"]) == doc


def test_ctrl_c_in_the_hosts_estimates_keeps_those_finished(tmp_path):
    # The estimate of chip 0.1 on a balance of 1000 takes seconds: Ctrl+C comes in it.
    analysis = start(
        "analyse",
        "--chips",
        "5,0.1",
        "--base-unit",
        "5",
        "--balance",
        "1000",
        "--goal",
        "500",
        "--max-loss",
        "1000",
        "--runs",
        "1",
        "--seed",
        "1",
        "--charts",
        tmp_path / "odds-charts",
        data_dir=tmp_path,
    )
    shown = read_until(analysis, r"   chip 5 ")
    ctrl_c(analysis)
    out, err = finish(analysis)
    assert analysis.returncode == 130, out + err
    (line,) = err.splitlines()
    assert line.startswith(
        f"{PROG} analyse: interrupted in the host's own analysis; "
        "2 estimate(s) finished; kept as analysis "
    )
    assert f", chart {tmp_path / 'odds-charts' / 'goal-chance-per-chip.png'}" in line
    assert "Interrupted: 2 estimate(s) finished (shown above)" in out
    (row,) = journal(tmp_path)
    host = json.loads(row["details"])["host"]
    assert row["outcome"] == "interrupted" and host["status"] == "interrupted"
    assert [r["estimate"] is not None for r in host["chips"]] == [True, False]
    for label, estimate in (
        ("base unit 5", host["base_unit"]["estimate"]),
        ("chip 5", host["chips"][0]["estimate"]),
    ):
        assert any(re.match(rf"   {label} +{estimate['percentage']:.2f} %", line) for line in shown)
    assert (tmp_path / "odds-charts" / "goal-chance-per-chip.png").read_bytes()[:4] == b"\x89PNG"


def test_ctrl_c_in_optimise_keeps_the_best_found_so_far(tmp_path):
    from quindle_sim.exact import plans as odds

    # a space whose first rows come at once and whose proof takes seconds
    search = start(
        "optimise",
        "--balance",
        "100",
        "--goal",
        "50",
        "--max-loss",
        "100",
        "--json",
        tmp_path / "best.json",
        "--csv",
        tmp_path / "best.csv",
        "--charts",
        tmp_path / "best-charts",
        data_dir=tmp_path,
    )
    shown = read_until(search, r"2\. The best progressions")
    time.sleep(1.5)
    ctrl_c(search)
    out, err = finish(search)
    out = "".join(shown) + out
    assert search.returncode == 130, out + err
    (line,) = err.splitlines()
    stopped = re.fullmatch(
        rf"{PROG} optimise: interrupted in the search after ([\d,]+) "
        r"priced; kept the best found so far as search (\d+) in (.+), json (.+), csv (.+), "
        r"chart (.+), chart (.+)",
        line,
    )
    assert stopped, line
    row = journal(tmp_path, int(stopped.group(2)))
    assert (row["kind"], row["outcome"], row["message"]) == (
        "optimise",
        "interrupted",
        "stopped by Ctrl+C",
    )
    assert stopped.group(3) == str(tmp_path / "velmora.sqlite3")
    doc = json.loads((tmp_path / "best.json").read_text())
    assert (doc["status"], doc["proven"], doc["search"]["interrupted"]) == (
        "interrupted",
        False,
        True,
    )
    assert f"{doc['search']['priced']:,}" == stopped.group(1)
    assert "(stopped by Ctrl+C)" in " ".join(out.split()) and doc["best"]
    assert doc["upper_bound"] >= doc["best"][0]["goal_chance"]
    for found in doc["best"]:
        assert found["goal_chance"] == pytest.approx(
            odds.live_plan(1, 100, 50, 100, found["progression"], table_limit=500).goal_chance,
            abs=1e-12,
        )
    assert (tmp_path / "best.csv").read_text().startswith("section,")
    assert sorted(p.name for p in (tmp_path / "best-charts").iterdir()) == [
        "ceiling-stake-per-balance.png",
        "goal-chance-best-plans.png",
    ]


@pytest.mark.parametrize(
    "command, shown",
    [
        (
            [
                "analyse",
                "--chips",
                "5,0.1",
                "--base-unit",
                "5",
                "--balance",
                "1000",
                "--goal",
                "500",
                "--max-loss",
                "1000",
                "--runs",
                "1",
            ],
            r"Analysis ",
        ),
        # a flat stake of 1 on 100,000: the run cannot end before the pipe is closed
        (
            [
                "play",
                "--balance",
                "100000",
                "--goal",
                "100000",
                "--progression",
                "1",
                "--speed",
                "inf",
                "--no-chart",
            ],
            r"round ",
        ),
    ],
)
def test_a_closed_output_ends_the_command_quietly(tmp_path, command, shown):
    process = start(*command, data_dir=tmp_path)
    read_until(process, shown)
    process.stdout.close()  # as `| head` does
    err = process.stderr.read()
    process.wait(timeout=HANG_GUARD)
    assert (process.returncode, err) == (141, "")
    (row,) = journal(tmp_path)
    assert row["outcome"] == "interrupted"
