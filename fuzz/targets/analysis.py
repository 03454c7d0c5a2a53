"""Quindle_Simulator, Quindle_Percentage and Quindle_Optimal_Base_Unit on
amounts and spins from the bytes, held against the plain-Python plan of the
tests (tests/support/analysis_reference.py) on identical spin sources: any
difference in the answer, the exception, the spins drawn or the printed
notice is a finding."""

import contextlib
import io
import itertools
import types

import atheris

import harness
import Quindle
from draw import amount, chips, pick, spin
from support import analysis_reference as reference
from support.fake_host import bound

SIMULATOR_SPINS = 3000
ESTIMATE_SPINS = 40000  # an estimate draws 10,000 runs' spins: a short cycle ends it early


class SpinsExhausted(Exception):
    pass


class Counted:
    """A Python spin_wheel that cycles through `spins`, and stops at `budget`."""

    def __init__(self, spins, budget):
        self.spins, self.budget, self.drawn = spins, budget, 0

    def __call__(self):
        if self.drawn == self.budget:
            raise SpinsExhausted(f"{self.budget} spins")
        self.drawn += 1
        return self.spins[(self.drawn - 1) % len(self.spins)]


def sources(kind, spins, budget):
    """(Oddsmill for the module, spin_wheel for the reference, spins drawn by each)."""
    if kind == "c-level":
        # No bytecode runs per spin: the module's C-level path; islice ends it.
        def make():
            return itertools.islice(itertools.cycle(spins), budget).__next__

        return types.SimpleNamespace(spin_wheel=make()), make(), None
    module_wheel, reference_wheel = Counted(spins, budget), Counted(spins, budget)
    if kind == "module":
        oddsmill = types.ModuleType("Oddsmill")
        oddsmill.spin_wheel = module_wheel
    else:
        oddsmill = types.SimpleNamespace(spin_wheel=module_wheel)
    return oddsmill, reference_wheel, (module_wheel, reference_wheel)


NOTICE = {
    "Quindle_Percentage": "Please wait while calculating the probability ...\n",
    "Quindle_Optimal_Base_Unit": "Please wait while calculating the optimal base unit ...\n",
}


def compare(name, module_call, reference_call, oddsmill, reference_wheel, counters, printed):
    with bound("Oddsmill", oddsmill), contextlib.redirect_stdout(io.StringIO()) as out:
        got = harness.outcome(module_call)
    expected = harness.outcome(lambda: reference_call(reference_wheel))
    harness.expect_equal(name, got, expected)
    if counters is not None:
        harness.expect_equal(f"{name} spins drawn", counters[0].drawn, counters[1].drawn)
    harness.expect_equal(f"{name} printed", out.getvalue(), printed)


def case(data):
    fdp = atheris.FuzzedDataProvider(data)
    entry = fdp.ConsumeIntInRange(0, 5)  # the simulator most often: it is the cheapest
    kind = pick(fdp, ["python", "module", "c-level"])
    amounts = [amount(fdp) for _ in range(4)]
    spins = [spin(fdp) for _ in range(fdp.ConsumeIntInRange(1, 12))]
    watched = [*amounts, spins]
    if entry <= 3:

        def call():
            compare(
                "Quindle_Simulator",
                lambda: Quindle.Quindle_Simulator(*amounts),
                lambda wheel: reference.simulator(*amounts, wheel),
                *sources(kind, spins, SIMULATOR_SPINS),
                "",
            )

        return call, watched
    if entry == 4:
        quiet = pick(fdp, [True, False, 0, 1, None, ""])

        def call():
            compare(
                "Quindle_Percentage",
                lambda: Quindle.Quindle_Percentage(*amounts, None, quiet),
                lambda wheel: reference.percentage(*amounts, wheel),
                *sources(kind, spins, ESTIMATE_SPINS),
                "" if quiet else NOTICE["Quindle_Percentage"],
            )

        return call, watched
    table_chips = chips(fdp)
    initial, goal, max_loss = amounts[1:]

    def call():
        velmora = types.SimpleNamespace(get_base_units=lambda *table: table_chips)
        with bound("Velmora", velmora):
            compare(
                "Quindle_Optimal_Base_Unit",
                lambda: Quindle.Quindle_Optimal_Base_Unit(
                    "c", "t", "USD", initial, goal, max_loss, None
                ),
                lambda wheel: reference.optimal_base_unit(
                    initial, goal, max_loss, table_chips, wheel
                ),
                *sources(kind, spins, ESTIMATE_SPINS),
                NOTICE["Quindle_Optimal_Base_Unit"],
            )

    return call, [*watched, table_chips]


if __name__ == "__main__":
    harness.main(case, instrument=["support.analysis_reference"])
