"""`analyse`: the estimate for one base unit and the best chip value of the table.

Each estimate is shown as it finishes and kept; Ctrl+C keeps and shows those
finished, writes the chart of them and records them in the run journal.
"""
from __future__ import annotations

import json
import math
import random
import time
from pathlib import Path

from sim.datadir import check_data_dir, check_output_file
from sim.guard import Stopped, shielded
from sim.journal import Journal, listed
from sim.progress import Progress, bar
from sim.settings import data_dir_from, settings_from_args

RUNS = 10_000


def confidence_half_width(percentage, runs=RUNS):
    """Half width, in percentage points, of the normal-approximation 95% interval."""
    p = percentage / 100
    return 196 * math.sqrt(p * (1 - p) / runs)


class CountingSimulator:
    """Wraps the module's simulator so an estimate can show how far it is."""

    def __init__(self, simulator, progress, label):
        self.simulator, self.progress, self.label = simulator, progress, label
        self.runs = 0

    def __call__(self, *args):
        self.runs += 1
        if self.runs % 250 == 0:
            counted = f"{self.runs}/{RUNS}"
            width = max(5, min(30, self.progress.width() - len(self.label) - len(counted) - 5))
            self.progress.status(f"{self.label} {bar(self.runs / RUNS, width)} {counted}")
        return self.simulator(*args)


def estimate_line(label, percentage, seconds):
    return (f"{label:<18} {percentage:6.2f} %  (95% CI +/- {confidence_half_width(percentage):.2f})"
            f"  {seconds:.2f} s")


def run(args):
    settings = settings_from_args(args, plan=False)
    if args.chart is not None:
        check_output_file(args.chart, "--chart")
    import Oddsmill
    import Quindle
    import Velmora

    data_dir, named_by = data_dir_from(args.data_dir)
    check_data_dir(data_dir, named_by)
    drawn = settings.seed is None
    seed = random.SystemRandom().randrange(10 ** 9) if drawn else settings.seed
    Velmora.reset()
    Velmora.configure(chips=settings.chips, data_dir=data_dir)
    Oddsmill.seed(seed)
    journal = Journal(data_dir, named_by)
    run_id = journal.start("analyse", {
        "casino": settings.casino, "table_name": settings.table, "currency": settings.currency,
        "base_unit": settings.base_unit, "balance": settings.balance, "goal": settings.goal,
        "max_loss": settings.max_loss, "chips": listed(settings.chips), "seed": seed})
    progress = Progress()
    progress.line(f"Analysis {run_id}: balance {settings.balance}, goal {settings.goal}, loss "
                  f"limit {settings.max_loss}; seed {seed}"
                  + (f" (drawn; repeat with --seed {seed})" if drawn else ""))
    estimates = Estimates(Quindle, progress)
    try:
        estimates.run(settings)
    except BaseException as error:
        progress.done()
        with shielded():
            line = keep(estimates, settings, args, journal, run_id, error)
        if isinstance(error, KeyboardInterrupt):
            raise Stopped(line) from None
        raise
    progress.done()

    chips = Velmora.get_base_units(settings.casino, settings.table, settings.currency)
    estimated = {chip for chip, _, _ in estimates.chips}
    for chip in chips:
        if chip not in estimated:
            print(f"{'chip ' + str(chip):<18} not eligible (above the goal, balance or loss limit)")
    best, best_percentage = estimates.best
    print(f"Best base unit: {best} at {best_percentage:.2f} % "
          f"(95% CI +/- {confidence_half_width(best_percentage):.2f})")
    if args.chart:
        write_chart(args.chart, chips, estimates.chips, best)
        print(f"Chart: {args.chart}")
    with shielded():
        journal.finish(run_id, {"outcome": "done", "details": estimates.details(),
                                "chart": str(args.chart) if args.chart else None})
    return 0


class Estimates:
    """Runs the two analyses, keeping each estimate as it finishes."""

    def __init__(self, quindle, progress):
        self.quindle, self.progress = quindle, progress
        self.single = None  # (base unit, percentage, seconds)
        self.chips: list[tuple] = []
        self.best = None

    def run(self, settings):
        q = self.quindle
        own_simulator, own_percentage = q.Quindle_Simulator, q.Quindle_Percentage

        def timed_percentage(base_unit, *rest):
            q.Quindle_Simulator = CountingSimulator(own_simulator, self.progress, f"chip {base_unit}")
            started = time.perf_counter()
            percentage = own_percentage(base_unit, *rest)
            self.chips.append((base_unit, percentage, time.perf_counter() - started))
            self.progress.line(estimate_line(f"chip {base_unit}", percentage, self.chips[-1][2]))
            return percentage

        s = settings
        try:
            q.Quindle_Simulator = CountingSimulator(own_simulator, self.progress,
                                                    f"base unit {s.base_unit}")
            started = time.perf_counter()
            single = own_percentage(s.base_unit, s.balance, s.goal, s.max_loss, None, False)
            self.single = (s.base_unit, single, time.perf_counter() - started)
            self.progress.line(estimate_line(f"base unit {s.base_unit}", single, self.single[2]))
            q.Quindle_Percentage = timed_percentage
            self.best = q.Quindle_Optimal_Base_Unit(s.casino, s.table, s.currency, s.balance,
                                                    s.goal, s.max_loss, None)
        finally:
            q.Quindle_Simulator = own_simulator
            q.Quindle_Percentage = own_percentage

    def details(self) -> str:
        return json.dumps({"single": self.single, "chips": self.chips, "best": self.best})


def keep(estimates, settings, args, journal, run_id, error) -> str:
    """Records the estimates finished before the analysis was cut short, with their chart."""
    import Velmora
    done = len(estimates.chips) + (estimates.single is not None)
    chart = None
    if args.chart and estimates.chips:
        chips = Velmora.get_base_units(settings.casino, settings.table, settings.currency)
        leading = max(estimates.chips, key=lambda e: e[1])[0]
        write_chart(args.chart, chips, estimates.chips, leading,
                    note="interrupted: estimates so far", left_out_as="not estimated")
        chart = args.chart
    interrupted = isinstance(error, (KeyboardInterrupt, BrokenPipeError))
    journal.finish(run_id, {"outcome": "interrupted" if interrupted else "failed",
                            "details": estimates.details(), "chart": str(chart) if chart else None,
                            "message": "stopped by Ctrl+C" if isinstance(error, KeyboardInterrupt)
                            else f"{type(error).__name__}: {error}"})
    return (f"interrupted; {done} estimate(s) finished (shown above), kept as analysis {run_id} "
            f"in {journal.path}" + (f", chart {chart}" if chart else ""))


def write_chart(path, chips, estimates, best, note=None, left_out_as="not eligible"):
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure

    by_chip = {chip: percentage for chip, percentage, _ in estimates}
    shown = [chip for chip in chips if chip in by_chip]
    values = [by_chip[chip] for chip in shown]
    errors = [confidence_half_width(v) for v in values]
    figure = Figure(figsize=(8, 4.5), dpi=100)
    FigureCanvasAgg(figure)
    axes = figure.add_subplot()
    colours = ["tab:green" if chip == best else "tab:blue" for chip in shown]
    axes.bar([str(chip) for chip in shown], values, yerr=errors, capsize=4, color=colours)
    left_out = [str(chip) for chip in chips if chip not in by_chip]
    axes.set_xlabel("chip value (base unit)" + (f"; {left_out_as}: {', '.join(left_out)}"
                                                 if left_out else ""))
    axes.set_ylabel("runs reaching the goal (%)")
    axes.set_title("Estimated chance of reaching the goal, per chip"
                   + (f" ({note})" if note else ""))
    axes.set_ylim(0, 100)
    axes.grid(True, axis="y", alpha=0.3)
    figure.tight_layout()
    figure.savefig(Path(path))
