"""`analyse`: the estimate for one base unit and the best chip value of the table."""
import math
import time

from sim.progress import Progress, bar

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
            self.progress.status(f"{self.label} {bar(self.runs / RUNS)} {self.runs}/{RUNS}")
        return self.simulator(*args)


def estimate_line(label, percentage, seconds):
    return (f"{label:<18} {percentage:6.2f} %  (95% CI +/- {confidence_half_width(percentage):.2f})"
            f"  {seconds:.2f} s")


def run(args):
    import Oddsmill
    import Quindle
    import Velmora

    Velmora.reset()
    if args.chips is not None:
        Velmora.configure(chips=args.chips)
    if args.seed is not None:
        Oddsmill.seed(args.seed)
    progress = Progress()
    own_simulator = Quindle.Quindle_Simulator
    own_percentage = Quindle.Quindle_Percentage
    estimates = []

    def timed_percentage(base_unit, *rest):
        Quindle.Quindle_Simulator = CountingSimulator(own_simulator, progress, f"chip {base_unit}")
        started = time.perf_counter()
        percentage = own_percentage(base_unit, *rest)
        estimates.append((base_unit, percentage, time.perf_counter() - started))
        progress.line(estimate_line(f"chip {base_unit}", percentage, estimates[-1][2]))
        return percentage

    try:
        Quindle.Quindle_Simulator = CountingSimulator(own_simulator, progress,
                                                      f"base unit {args.base_unit}")
        started = time.perf_counter()
        single = Quindle.Quindle_Percentage(args.base_unit, args.balance, args.goal,
                                            args.max_loss, None, False)
        progress.line(estimate_line(f"base unit {args.base_unit}", single,
                                    time.perf_counter() - started))
        Quindle.Quindle_Percentage = timed_percentage
        best, best_percentage = Quindle.Quindle_Optimal_Base_Unit(
            args.casino, args.table, args.currency, args.balance, args.goal, args.max_loss, None)
    finally:
        Quindle.Quindle_Simulator = own_simulator
        Quindle.Quindle_Percentage = own_percentage
    progress.done()

    chips = Velmora.get_base_units(args.casino, args.table, args.currency)
    estimated = {chip for chip, _, _ in estimates}
    for chip in chips:
        if chip not in estimated:
            print(f"{'chip ' + str(chip):<18} not eligible (above the goal, balance or loss limit)")
    print(f"Best base unit: {best} at {best_percentage:.2f} % "
          f"(95% CI +/- {confidence_half_width(best_percentage):.2f})")
    if args.chart:
        write_chart(args.chart, chips, estimates, best)
        print(f"Chart: {args.chart}")
    return 0


def write_chart(path, chips, estimates, best):
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure

    by_chip = {chip: percentage for chip, percentage, _ in estimates}
    values = [by_chip.get(chip, 0.0) for chip in chips]
    errors = [confidence_half_width(v) for v in values]
    figure = Figure(figsize=(8, 4.5), dpi=100)
    FigureCanvasAgg(figure)
    axes = figure.add_subplot()
    colours = ["tab:green" if chip == best else "tab:blue" for chip in chips]
    axes.bar([str(chip) for chip in chips], values, yerr=errors, capsize=4, color=colours)
    axes.set_xlabel("chip value (base unit)")
    axes.set_ylabel("runs reaching the goal (%)")
    axes.set_title("Estimated chance of reaching the goal, per chip")
    axes.set_ylim(0, 100)
    axes.grid(True, axis="y", alpha=0.3)
    figure.tight_layout()
    figure.savefig(path)
