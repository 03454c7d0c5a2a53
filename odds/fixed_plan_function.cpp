// fixed_plan(): the exact odds of Quindle_Simulator's plan.
#include "arguments.hpp"
#include "fixed_odds.hpp"
#include "functions.hpp"
#include "results.hpp"
#include "unlocked_work.hpp"

namespace quindle::odds {

const char fixed_plan_doc[] =
    "fixed_plan($module, base_unit, initial_balance, goal, max_loss)\n--\n\n"
    "The exact odds of the fixed plan that Quindle_Simulator plays (two base\n"
    "units on 13-36, tripled after a loss, the win credit rounded to a whole\n"
    "unit), on a single-zero wheel, with the simulator's own money rules.\n"
    "Amounts are ints or floats. Returns a dict: goal_chance (the run says\n"
    "\"yes\"), expected_spins, expected_staked, states, and the final balance's\n"
    "distribution as bytes buffers: final_balances (float64, ascending),\n"
    "final_chances (float64), final_reaches_goal (uint8). ValueError when\n"
    "base_unit or the balance is not > 0, the goal or the loss limit < 0\n"
    "(the three rounded to cents, as the simulator rounds them), when an\n"
    "amount leaves the exact range, or above STATE_CAP states; TypeError for\n"
    "an amount that is no int or float. Runs without the interpreter lock.";

// The amounts are read out of their Python objects while the lock is held, the solve runs on plain
// values without it, and the dict is built once the lock is back. Keep new argument checks in the
// first part.
pyx::Ref fixed_plan(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    static const pyx::Parameters params("fixed_plan", "base_unit", "initial_balance", "goal",
                                        "max_loss");
    const auto [base_unit, initial_balance, goal, max_loss] =
        arguments(params, args, nargsf, kwnames);
    // The base unit is the one amount that is not rounded to cents here; the other three are, as
    // the simulator rounds them.
    const money::Amount unit = base_unit.positive();
    const money::Amount initial = initial_balance.positive_in_cents();
    const money::Amount goal_amount = goal.not_negative_in_cents();
    const money::Amount max_loss_amount = max_loss.not_negative_in_cents();

    // The lambda may touch only the four amounts above, never a Python object, because other
    // Python threads can run meanwhile.
    const FixedOdds odds = without_interpreter_lock("the fixed plan", [&] {
        return solve_fixed_plan(rules::fixed_start(unit, initial, goal_amount, max_loss_amount));
    });

    pyx::Ref result = pyx::Ref::checked(PyDict_New());
    set_item(result.get(), "goal_chance", pyx::floating(odds.goal_chance));
    set_item(result.get(), "expected_spins", pyx::floating(odds.expected_spins));
    set_item(result.get(), "expected_staked", pyx::floating(odds.expected_staked));
    set_item(result.get(), "states", unsigned_integer(odds.states));
    // The three buffers are parallel: entry i of each describes the same final balance, so a
    // change to the order or length of one must be made to all.
    set_item(result.get(), "final_balances", bytes_of(odds.final_balances));
    set_item(result.get(), "final_chances", bytes_of(odds.final_chances));
    set_item(result.get(), "final_reaches_goal", bytes_of(odds.final_reaches_goal));
    return result;
}

}  // namespace quindle::odds
