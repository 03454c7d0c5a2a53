// Quindle_Percentage and Quindle_Optimal_Base_Unit: the share of simulated
// runs that reach the goal, and the table chip value that maximises it.
#include "../rules/exact_round.hpp"
#include "functions.hpp"
#include "module_globals.hpp"
#include "names.hpp"
#include "../rules/pynumber.hpp"
#include "fixed_plan_run.hpp"
#include "../common/args.hpp"
#include "../common/checkpoint.hpp"

namespace quindle {
namespace {

// Estimates by repeated simulation how often a plan reaches its goal, then uses that estimate to
// rank a table's chips. Quindle_Percentage plays a fixed number of runs and turns the count of
// "yes" answers into a percentage. Quindle_Optimal_Base_Unit collects one estimate per chip, in
// table order, and maps the position of the highest back to its chip. Both look up the function
// they depend on through the module, so a rebound Quindle_Simulator or Quindle_Percentage is used
// in place of the built-in one.
constexpr long long repetition = 10000;

// One run through whatever `Quindle_Simulator` is bound in the module now.
bool run_says_yes(PyObject* module, simulation::SpinSource& spins, PyObject* base_unit,
                  PyObject* initial_balance, PyObject* goal, PyObject* max_loss) {
    // Looked up again for each run, so a rebinding made while the runs are going on takes effect
    // from the next run.
    pyx::Ref simulator = global(module, names::Quindle_Simulator);
    // Still our own simulator: its runs are played here directly.
    if (is_own_function<Quindle_Simulator>(module, simulator.get())) {
        return simulation::reaches_goal(spins, base_unit, initial_balance, goal, max_loss);
    }
    pyx::Ref answer = pyx::call(simulator.get(), base_unit, initial_balance, goal, max_loss);
    // Any answer that does not equal "yes" counts as a run that missed the goal.
    return pyx::equals(answer.get(), names::text_yes);
}

// round(yes_count * 100 / repetition, 2); both operands are exact doubles, so
// the division rounds as Python's int division does.
double percentage(long long yes_count) {
    // One run is worth 0.01, so 4867 yes answers give 486700 / 10000 = 48.67. The share stays
    // within 0 to 100, far below the limit where round2 returns an empty optional.
    const double share = static_cast<double>(yes_count * 100) / static_cast<double>(repetition);
    return exact::round2(share).value();
}

void print_notice(PyObject* module, const char* notice) {
    pyx::Ref line = pyx::text(notice);
    call_global(module, names::builtin_print, line.get());
}

bool is_eligible(PyObject* base_unit, PyObject* initial_balance, PyObject* goal,
                 PyObject* max_loss) {
    // Equality passes: a chip of 5 with a goal of 5 is eligible. Written as negated <= tests so
    // that a NaN, which compares false, is rejected.
    if (!num::le(base_unit, goal) || !num::le(base_unit, initial_balance) ||
        !num::le(base_unit, max_loss)) {
        return false;
    }
    // The simulator refuses a chip that is not > 0; such a chip cannot win.
    pyx::Ref zero = pyx::integer(0);
    return num::gt(base_unit, zero.get());
}

}  // namespace

const char Quindle_Percentage_doc[] =
    "Quindle_Percentage($module, base_unit, initial_balance, goal, max_loss, unused, quiet)\n"
    "--\n\n"
    "The percentage (two decimals, 0.0 to 100.0) of 10,000 runs of the module's\n"
    "current Quindle_Simulator(base_unit, initial_balance, goal, max_loss) that\n"
    "return \"yes\".\n"
    "unused: accepted and ignored (Quindle_Optimal_Base_Unit passes its own\n"
    "unused argument on here).\n"
    "quiet: when false, \"Please wait while calculating the probability ...\" is\n"
    "printed first; when true nothing is printed.";

pyx::Ref Quindle_Percentage(PyObject* module, PyObject* const* args, Py_ssize_t nargsf,
                            PyObject* kwnames) {
    // Built on the first call and kept; the order of the names must match the structured binding
    // below.
    static const pyx::Parameters params("Quindle_Percentage", "base_unit", "initial_balance",
                                        "goal", "max_loss", "unused", "quiet");
    const auto [base_unit, initial_balance, goal, max_loss, unused, quiet] =
        params.parse(args, nargsf, kwnames);
    static_cast<void>(unused);
    if (!pyx::is_true(quiet)) print_notice(module, "Please wait while calculating the probability ...");

    // One spin source serves all the runs of this call.
    simulation::SpinSource spins(module);
    long long yes_count = 0;
    for (long long i = 0; i < repetition; ++i) {
        if (run_says_yes(module, spins, base_unit, initial_balance, goal, max_loss)) ++yes_count;
    }
    return pyx::floating(percentage(yes_count));
}

const char Quindle_Optimal_Base_Unit_doc[] =
    "Quindle_Optimal_Base_Unit($module, casino, table, currency, initial_balance, goal, "
    "max_loss, unused)\n--\n\n"
    "The chip value of Velmora.get_base_units(casino, table, currency) with the\n"
    "best Quindle_Percentage, as the pair (chip value, percentage); the first\n"
    "such chip on a tie. A chip is estimated only when it is <= goal,\n"
    "<= initial_balance, <= max_loss and > 0; any other counts as 0.0.\n"
    "unused: accepted and passed on as the unused argument of every estimate.\n"
    "Prints \"Please wait while calculating the optimal base unit ...\" once.\n"
    "ValueError (from max) when the table has no chips.";

pyx::Ref Quindle_Optimal_Base_Unit(PyObject* module, PyObject* const* args, Py_ssize_t nargsf,
                                   PyObject* kwnames) {
    static const pyx::Parameters params("Quindle_Optimal_Base_Unit", "casino", "table",
                                        "currency", "initial_balance", "goal", "max_loss",
                                        "unused");
    const auto [casino, table, currency, initial_balance, goal, max_loss, unused] =
        params.parse(args, nargsf, kwnames);
    print_notice(module, "Please wait while calculating the optimal base unit ...");

    // Gets exactly one entry per chip, ineligible ones included, so that an index here is also an
    // index into base_units.
    pyx::Ref estimates = pyx::new_list();
    // The result is both iterated and later indexed, so a one-shot iterator would not do.
    pyx::Ref base_units = velmora(module, names::get_base_units, casino, table, currency);
    pyx::Ref chips = pyx::Ref::checked(PyObject_GetIter(base_units.get()));
    while (pyx::Ref base_unit = pyx::Ref::consuming(PyIter_Next(chips.get()))) {
        // A chip that is not estimated runs no Python code; without this a long
        // run of them could neither be interrupted nor let other threads in.
        pyx::checkpoint();
        pyx::Ref estimate;
        if (is_eligible(base_unit.get(), initial_balance, goal, max_loss)) {
            // Passing True for quiet keeps the percentage notice from being printed for each chip.
            estimate = call_global(module, names::Quindle_Percentage, base_unit.get(),
                                   initial_balance, goal, max_loss, unused, Py_True);
        } else {
            // If no chip is eligible, all entries are 0.0 and the first chip is returned with 0.0.
            estimate = pyx::floating(0.0);
        }
        pyx::append(estimates.get(), estimate.get());
    }
    // PyIter_Next returns null both at the end and on an error; only the pending exception tells
    // them apart.
    if (PyErr_Occurred()) pyx::throw_error();

    pyx::Ref max_percentage = call_global(module, names::builtin_max, estimates.get());
    // Finds the first equal entry: for [0.0, 41.5, 41.5] the maximum is 41.5 and the index 1.
    const Py_ssize_t index = PySequence_Index(estimates.get(), max_percentage.get());
    if (index < 0) pyx::throw_error();
    pyx::Ref chosen = pyx::item(base_units.get(), index);
    return pyx::tuple(std::move(chosen), std::move(max_percentage));
}

}  // namespace quindle
