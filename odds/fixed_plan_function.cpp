// fixed_plan(): the exact odds of Quindle_Simulator's plan.
#include "arguments.hpp"
#include "fixed_odds.hpp"
#include "functions.hpp"
#include "../common/args.hpp"

namespace quindle::odds {

// The cap applies twice: push() counts pairs of balance and stake level during discovery, and
// take() counts states, which also tell best balances apart.
const char fixed_plan_doc[] =
    "fixed_plan($module, base_unit, initial_balance, goal, max_loss)\n--\n\n"
    "The exact odds of the fixed plan that Quindle_Simulator plays (two base\n"
    "units on 13-36, tripled after a loss, the win credit rounded to a whole\n"
    "unit), on a single-zero wheel, with the simulator's own money rules.\n"
    "Amounts are ints or floats. Returns a dict: goal_chance (the run says\n"
    "\"yes\"), expected_spins, expected_staked, states, and the final balance's\n"
    "distribution as bytes buffers: final_balances (float64, ascending),\n"
    "final_chances (float64), final_reaches_goal (uint8). ValueError when\n"
    "base_unit is not > 0, when an amount leaves the exact range, or above\n"
    "STATE_CAP states. Runs without the interpreter lock.";

pyx::Ref fixed_plan(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    static const pyx::Parameters params("fixed_plan", "base_unit", "initial_balance", "goal",
                                        "max_loss");
    const auto [base_unit, initial_balance, goal, max_loss] = params.parse(args, nargsf, kwnames);
    const char* function = params.function();
    // Unlike in ceiling(), the amounts are not put through round2 or turned into cents here; the
    // solver works on Amount values under the simulator's money rules.
    const money::Amount unit = amount(function, "base_unit", base_unit);
    const money::Amount initial = amount(function, "initial_balance", initial_balance);
    const money::Amount goal_amount = amount(function, "goal", goal);
    const money::Amount max_loss_amount = amount(function, "max_loss", max_loss);
    // Each later stake is a multiple of the first, so with a unit of 0 every stake would stay 0
    // and a loss would never move the balance.
    refuse_not_positive(function, "base_unit", base_unit, unit);

    // fixed_start runs inside the lambda too, so it also works without the lock and must touch no
    // Python object. The lambda takes no checkpoint: a solve runs until it finishes or throws.
    const FixedOdds odds = without_interpreter_lock("the fixed plan", [&] {
        return solve_fixed_plan(rules::fixed_start(unit, initial, goal_amount, max_loss_amount));
    });

    pyx::Ref result = pyx::Ref::checked(PyDict_New());
    set_item(result.get(), "goal_chance", pyx::floating(odds.goal_chance));
    set_item(result.get(), "expected_spins", pyx::floating(odds.expected_spins));
    set_item(result.get(), "expected_staked", pyx::floating(odds.expected_staked));
    set_item(result.get(), "states", unsigned_integer(odds.states));
    // Entry i of the three buffers describes the same final balance, and goal_chance is the sum of
    // the chances flagged 1: chances 0.25 and 0.75 with flags 0 and 1 give 0.75.
    set_item(result.get(), "final_balances", bytes_of(odds.final_balances));
    set_item(result.get(), "final_chances", bytes_of(odds.final_chances));
    set_item(result.get(), "final_reaches_goal", bytes_of(odds.final_reaches_goal));
    return result;
}

}  // namespace quindle::odds
