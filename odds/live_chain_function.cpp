// live_chain(): the live plan's absorbing Markov chain, for a sparse solver.
#include "arguments.hpp"
#include "functions.hpp"
#include "live_chain.hpp"
#include "../common/args.hpp"

#include <vector>

namespace quindle::odds {
namespace {

std::vector<money::Amount> progression_steps(const char* function, PyObject* progression) {
    pyx::Ref steps = pyx::Ref::checked(
        PySequence_Fast(progression, "live_chain() argument 'progression' must be a sequence"));
    const Py_ssize_t count = PySequence_Fast_GET_SIZE(steps.get());
    if (count == 0) {
        pyx::raise(PyExc_ValueError, "live_chain() argument 'progression' has no steps");
    }
    std::vector<money::Amount> amounts;
    amounts.reserve(static_cast<std::size_t>(count));
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* step = PySequence_Fast_GET_ITEM(steps.get(), i);
        amounts.push_back(amount(function, "progression", step));
        refuse_not_positive(function, "progression", step, amounts.back());
    }
    return amounts;
}

}  // namespace

const char live_chain_doc[] =
    "live_chain($module, base_unit, initial_balance, goal, max_loss, progression, "
    "table_limit)\n--\n\n"
    "The live plan that Quindle_Strategy plays, on a table that answers every\n"
    "round, as an absorbing Markov chain over (balance, step) with the live\n"
    "run's own money rules: each round stakes round(step * base_unit, 2) on one\n"
    "dozen or column, a hit (12/37) pays and goes back to the first step, a\n"
    "miss moves one step on. table_limit: the largest stake on a dozen or\n"
    "column, or None for none. Amounts and steps are ints or floats.\n"
    "Returns a dict: transient_count, absorbing_count, states, start (the\n"
    "start's transient index, or -1 - its absorbing index), and bytes buffers:\n"
    "q_rows, q_cols (int32), q_chances (float64) between transient states;\n"
    "r_rows, r_cols (int32), r_chances (float64) into absorbing ones (repeated\n"
    "pairs add up); stakes (float64, per transient state); absorbing_balances\n"
    "(float64) and absorbing_outcomes (uint8, an index into OUTCOME_WORDS).\n"
    "ValueError for a base unit or step not > 0, an empty progression, an\n"
    "amount out of the exact range, or above STATE_CAP states. Runs without\n"
    "the interpreter lock.";

pyx::Ref live_chain(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    static const pyx::Parameters params("live_chain", "base_unit", "initial_balance", "goal",
                                        "max_loss", "progression", "table_limit");
    const auto [base_unit, initial_balance, goal, max_loss, progression, table_limit] =
        params.parse(args, nargsf, kwnames);
    const char* function = params.function();
    const money::Amount unit = amount(function, "base_unit", base_unit);
    const money::Amount initial = amount(function, "initial_balance", initial_balance);
    const money::Amount goal_amount = amount(function, "goal", goal);
    const money::Amount max_loss_amount = amount(function, "max_loss", max_loss);
    std::optional<money::Amount> limit;
    if (table_limit != Py_None) limit = amount(function, "table_limit", table_limit);
    refuse_not_positive(function, "base_unit", base_unit, unit);
    const std::vector<money::Amount> steps = progression_steps(function, progression);

    const LiveChain chain = without_interpreter_lock("the live plan", [&] {
        // The live run's set-up: the amounts rounded to two decimals, and the
        // balance rounded once more from the rounded start.
        const rules::LiveLimits<money::Amount> limits{
            .initial_balance = money::round2(initial),
            .goal = money::round2(goal_amount),
            .max_loss = money::round2(max_loss_amount),
            .table_limit = limit};
        return enumerate_live_chain(limits, money::round2(limits.initial_balance), unit, steps);
    });

    pyx::Ref result = pyx::Ref::checked(PyDict_New());
    set_item(result.get(), "transient_count", unsigned_integer(chain.transient_count));
    set_item(result.get(), "absorbing_count", unsigned_integer(chain.absorbing_count));
    set_item(result.get(), "states",
             unsigned_integer(std::uint64_t{chain.transient_count} + chain.absorbing_count));
    set_item(result.get(), "start", pyx::integer(chain.start));
    set_item(result.get(), "q_rows", bytes_of(chain.q_rows));
    set_item(result.get(), "q_cols", bytes_of(chain.q_cols));
    set_item(result.get(), "q_chances", bytes_of(chain.q_chances));
    set_item(result.get(), "r_rows", bytes_of(chain.r_rows));
    set_item(result.get(), "r_cols", bytes_of(chain.r_cols));
    set_item(result.get(), "r_chances", bytes_of(chain.r_chances));
    set_item(result.get(), "stakes", bytes_of(chain.stakes));
    set_item(result.get(), "absorbing_balances", bytes_of(chain.absorbing_balances));
    set_item(result.get(), "absorbing_outcomes", bytes_of(chain.absorbing_outcomes));
    return result;
}

}  // namespace quindle::odds
