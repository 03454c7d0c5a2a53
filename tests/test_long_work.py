"""Long work in `analyse` says so: an estimate of the host's or the cross-check that takes
more than a minute at its pace says how long, and how to skip it, before the rest of it
runs; one whose fixed plan is worked out exactly says so before it starts."""

import io
import re
import types

import pytest

from quindle_sim.analyse import host_analysis
from quindle_sim.analyse.host_analysis import RUNS, HostAnalysis
from quindle_sim.console import progress as progress_module
from quindle_sim.console.progress import Progress
from support.clitools import finish, read_until, start_sim


class Clock:
    """Time that moves only when the fake simulator runs."""

    def __init__(self):
        self.now = 0.0

    def monotonic(self):
        return self.now

    perf_counter = monotonic


def fake_module(clock, seconds_per_run):
    """The module's three host functions, each simulated run taking its chip's time."""
    module = types.SimpleNamespace()
    module.Quindle_Simulator = lambda base_unit, *rest: (
        clock.__setattr__("now", clock.now + seconds_per_run[base_unit]) or "yes"
    )

    def percentage(base_unit, *rest):
        for _ in range(RUNS):
            module.Quindle_Simulator(base_unit)
        return 50.0

    def optimal(*args):
        return max((module.Quindle_Percentage(chip, None), chip) for chip in (5, 1, 0.5))[::-1]

    module.Quindle_Percentage, module.Quindle_Optimal_Base_Unit = percentage, optimal
    return module


@pytest.mark.parametrize(
    "base_unit, seconds_per_run, spins, said",
    [
        # 1 ms a run at base unit 5 (10 s an estimate), 100 spins a run; chip 1 has 10 times the
        # spins (100 s, known from its exact fixed plan): said as it starts, at 20 s, from the
        # pace per spin of chip 5; chip 0.5 is not worked out and takes 50 s: not said.
        (5, {5: 0.001, 1: 0.01, 0.5: 0.005}, {5: 100, 1: 1000}, [("chip 1", 20.0, 100.0)]),
        # Nothing worked out exactly: base unit 2 says so after the runs of its first second.
        (2, {2: 0.02, 5: 0.001, 1: 0.001, 0.5: 0.001}, {}, [("base unit 2", 1.0, 200.0)]),
    ],
    ids=["before it starts", "after its first second"],
)
def test_an_estimate_over_a_minute_says_so_early(
    monkeypatch, base_unit, seconds_per_run, spins, said
):
    clock = Clock()
    monkeypatch.setattr(progress_module, "time", clock)
    monkeypatch.setattr(host_analysis, "time", clock)
    told = []
    host = HostAnalysis(
        fake_module(clock, seconds_per_run),
        Progress(io.StringIO()),
        lambda kind, estimate: None,
        spins_of=spins.get,
        long=lambda label, seconds: told.append((label, clock.now, seconds)),
    )
    host.run(
        types.SimpleNamespace(
            base_unit=base_unit,
            balance=1000,
            goal=100,
            max_loss=1000,
            casino="C",
            table="T",
            currency="EUR",
        )
    )
    assert told == [
        (label, pytest.approx(when, abs=0.05), pytest.approx(seconds))
        for label, when, seconds in said
    ]
    assert [e.seconds for e in [host.single, *host.chips]] == pytest.approx(
        [RUNS * seconds_per_run[chip] for chip in (base_unit, 5, 1, 0.5)]
    )


def test_a_cross_check_over_a_minute_says_so_and_how_to_play_fewer(tmp_path):
    analysis = start_sim("analyse", "--runs", "10000000", "--seed", "1", data_dir=tmp_path)
    shown = read_until(analysis, r"   At this pace ")
    analysis.kill()
    finish(analysis)
    assert re.fullmatch(
        r"   At this pace the 10000000 runs take about \d+ h \d\d min; --runs N "
        r"plays fewer \(0: none\), and Ctrl\+C keeps the runs done so far\n",
        shown[-1],
    ), shown[-1]
    assert shown[-2].startswith("3. Cross-check by simulation: 10000000 ")
