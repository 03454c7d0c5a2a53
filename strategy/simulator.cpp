// Quindle_Simulator: one simulated run of the fixed staking plan.
#include "functions.hpp"
#include "names.hpp"
#include "fixed_plan_run.hpp"
#include "../common/args.hpp"

namespace quindle {

const char Quindle_Simulator_doc[] =
    "Quindle_Simulator($module, base_unit, initial_balance, goal, max_loss)\n--\n\n"
    "One simulated run of the fixed plan: every spin stakes bet_amount on 13-36,\n"
    "starting at 2 * base_unit, tripled after a loss and back to 2 * base_unit\n"
    "after a win that lifts the balance above its best so far; a win credits\n"
    "round(3 * bet_amount / 2). The start balance, goal and loss limit are\n"
    "rounded to two decimals, and so is the balance after each stake. The run\n"
    "stops before a spin whose loss would go below initial_balance - max_loss,\n"
    "or once the balance reaches initial_balance + goal.\n"
    "Each spin is Oddsmill.spin_wheel(), looked up at that moment. Returns \"yes\"\n"
    "when the goal was reached, else \"no\". Amounts follow Python's number rules\n"
    "(ints stay exact ints, floats stay floats). ValueError when base_unit is\n"
    "not > 0, before any spin.";

pyx::Ref Quindle_Simulator(PyObject* module, PyObject* const* args, Py_ssize_t nargsf,
                           PyObject* kwnames) {
    // Built on the first call and reused by later ones. The names stand in the order in which the
    // binding below unpacks them, so both lists must change together.
    static const pyx::Parameters params("Quindle_Simulator", "base_unit", "initial_balance",
                                        "goal", "max_loss");
    const auto [base_unit, initial_balance, goal, max_loss] = params.parse(args, nargsf, kwnames);
    // Lives for this one call, so the spin count behind its checkpoints starts at 0 each time.
    simulation::SpinSource spins(module);
    // With base_unit 10, balance 100, goal 10 and max_loss 50 the first stake is 20: 100 >= 100 -
    // 50 + 20 allows the spin, the debit leaves 80, and a win credits round(60 / 2) = 30, so 110
    // reaches the goal.
    const bool won = simulation::reaches_goal(spins, base_unit, initial_balance, goal, max_loss);
    return pyx::Ref::owning(won ? names::text_yes : names::text_no);
}

}  // namespace quindle
