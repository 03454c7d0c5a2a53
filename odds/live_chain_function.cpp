// live_chain() and live_plans(): the live plan's absorbing Markov chain, solved.
#include "arguments.hpp"
#include "functions.hpp"
#include "live_chain.hpp"
#include "live_solve.hpp"
#include "results.hpp"
#include "unlocked_work.hpp"

#include <optional>
#include <vector>

namespace quindle::odds {
namespace {

// A round whose stake rounds to 0.00 moves nothing unless its hit pays: a plan
// of such rounds alone never ends, and a free hit is no bet the table takes.
void refuse_zero_stakes(const Argument& base_unit, const Argument& progression,
                        money::Amount unit, const std::vector<money::Amount>& steps) {
    // One step with a real stake is enough for the plan to pass the last test. With steps 1 and 10
    // at a base unit of 0.004 the stakes round to 0.00 and 0.04, and the second sets the flag.
    bool any_stake = false;
    for (const money::Amount& step : steps) {
        bool zero = false;
        bool pays = false;
        // Both amounts are computed inside the try because either can leave the exact range. This
        // must run with the interpreter lock held, since a refusal builds Python objects for its
        // message.
        try {
            zero = rules::stake(step, unit).value == 0.0;
            pays = rules::hit_payout(step, unit).value != 0.0;
        } catch (const money::LeftExactRange&) {
            // Before the enumeration's own refusal: this check runs first.
            progression.refuse(PyExc_ValueError,
                               "has a step of %R, whose stake at base unit %R reaches amounts "
                               "beyond 2**52 / 100 in magnitude, where the engine no longer "
                               "computes exactly",
                               money::to_object(step).get(), base_unit.value());
        }
        any_stake = any_stake || !zero;
        // Tested step by step, so a paying zero stake is reported before the test of the whole
        // progression below. A zero stake whose hit pays nothing passes here: it only uses up a
        // round.
        if (zero && pays) {
            progression.refuse(PyExc_ValueError,
                               "has a step of %R, whose stake at base unit %R rounds to 0.00 "
                               "while its hit pays; no such bet can be placed",
                               money::to_object(step).get(), base_unit.value());
        }
    }
    // The base unit is blamed rather than the progression, as no single step is at fault. An empty
    // list of steps would also end up here, because the flag starts false.
    if (!any_stake) {
        base_unit.refuse(PyExc_ValueError,
                         "is %R: every stake of the progression rounds to 0.00, so no round "
                         "changes the balance",
                         base_unit.value());
    }
}

// The chain and its solution stay together because the solution is indexed by the chain's
// numbering: visits by transient state, absorbed by absorbing state.
struct SolvedChain {
    LiveChain chain;
    LiveSolution solution;
};

// Enumerates the chain, then solves it. It runs without the interpreter lock, so it works on plain
// values only and leaves the periodic return to the interpreter to the callback.
SolvedChain solved_chain(const LiveSettings& settings, const std::vector<money::Amount>& steps,
                         LockRetakeEvery20ms& retake_lock_if_due) {
    SolvedChain solved;
    // The balance rounded once more from the rounded start, as the live run does.
    solved.chain = enumerate_live_chain(
        settings.limits, money::round2(settings.limits.initial_balance), settings.base_unit, steps);
    // The enumeration takes no callback, so this is the first chance to notice Ctrl+C after it;
    // the solve gets the callback and can check as it goes.
    retake_lock_if_due();
    solved.solution = solve_live_chain(solved.chain, retake_lock_if_due);
    // A negative start means that the enumeration found one absorbing state and no transient one.
    // The code is then -1, which decodes to index 0, and that state gets the whole chance. This
    // needs absorbed to have an entry per absorbing state even when there is no transient state.
    const std::int64_t start = solved.chain.start;
    // The run stops before its first round.
    if (start < 0) solved.solution.absorbed[static_cast<std::size_t>(-1 - start)] = 1.0;
    return solved;
}

// The figures the search ranks progressions by.
struct PlanFigures {
    // Sum of the chances of the absorbing states whose outcome is won.
    double goal_chance = 0.0;
    double expected_rounds = 0.0;
    double expected_staked = 0.0;
    double expected_final_balance = 0.0;
    // Transient and absorbing states together, the same count that live_states() returns.
    std::uint64_t states = 0;
};

// Reduces a solved chain to its five figures by weighted sums: rounds and stakes over the
// transient states, goal chance and final balance over the absorbing ones. If the run stops before
// its first round, the first loop does nothing and both of its figures stay 0.
PlanFigures figures(const SolvedChain& solved) {
    PlanFigures result;
    const LiveChain& chain = solved.chain;
    for (std::uint32_t t = 0; t < chain.transient_count; ++t) {
        // Each visit to a transient state is one round played, so the expected visits add up to
        // the expected rounds. With a stake of 10 visited once and a stake of 20 visited 25/37
        // times, that is about 1.68 rounds and 23.51 staked.
        result.expected_rounds += solved.solution.visits[t];
        result.expected_staked += solved.solution.visits[t] * chain.stakes[t];
    }
    for (std::uint32_t a = 0; a < chain.absorbing_count; ++a) {
        const double chance = solved.solution.absorbed[a];
        if (chain.absorbing_outcomes[a] == static_cast<std::uint8_t>(rules::Outcome::won)) {
            result.goal_chance += chance;
        }
        // No division follows, so this counts on the absorbed chances adding up to 1.
        result.expected_final_balance += chance * chain.absorbing_balances[a];
    }
    // Widened before the addition, so the sum of two 32-bit counts cannot wrap.
    result.states = std::uint64_t{chain.transient_count} + chain.absorbing_count;
    return result;
}

}  // namespace

const char live_chain_doc[] =
    "live_chain($module, base_unit, initial_balance, goal, max_loss, progression, "
    "table_limit)\n--\n\n"
    "The live plan that Quindle_Strategy plays, on a table that answers every\n"
    "round, as an absorbing Markov chain over (balance, step) with the live\n"
    "run's own money rules, and solved: each round stakes\n"
    "round(step * base_unit, 2) on one dozen or column, a hit (12/37) pays and\n"
    "goes back to the first step, a miss moves one step on. table_limit: the\n"
    "largest stake on a dozen or column, or None (or inf) for none. Amounts\n"
    "and steps are ints or floats (the balance, goal and loss limit rounded to\n"
    "cents as the live run rounds them); progression is a sequence of steps\n"
    "(not text or bytes).\n"
    "Returns a dict: transient_count, absorbing_count, states, start (the\n"
    "start's transient index, or -1 - its absorbing index), and bytes buffers:\n"
    "q_rows, q_cols (int32), q_chances (float64) between transient states;\n"
    "r_rows, r_cols (int32), r_chances (float64) into absorbing ones (repeated\n"
    "pairs add up); stakes (float64, per transient state); absorbing_balances\n"
    "(float64) and absorbing_outcomes (uint8, an index into OUTCOME_WORDS);\n"
    "the solution: visits (float64, expected visits per transient state) and\n"
    "absorbed (float64, the chance of ending in each absorbing state).\n"
    "ValueError for a base unit, balance or step not > 0, a goal or loss limit\n"
    "< 0, an empty progression, stakes that all round to 0.00 or a step whose\n"
    "hit pays on a stake of 0.00, an amount out of the exact range, above\n"
    "STATE_CAP states, or a solve beyond the engine's work cap; TypeError for\n"
    "an amount that is no int or float, a progression that is no sequence of\n"
    "them. Each refusal names the argument. Runs without the interpreter lock;\n"
    "Ctrl+C stops the solve within about 20 ms of work.";

pyx::Ref live_chain(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    static const pyx::Parameters params("live_chain", "base_unit", "initial_balance", "goal",
                                        "max_loss", "progression", "table_limit");
    const auto [base_unit, initial_balance, goal, max_loss, progression, table_limit] =
        arguments(params, args, nargsf, kwnames);
    const LiveSettings settings =
        live_settings(base_unit, initial_balance, goal, max_loss, table_limit);
    // The steps are copied into plain amounts here, because the progression is a Python object and
    // may not be read once the lock is released.
    const std::vector<money::Amount> steps = progression.progression();
    refuse_zero_stakes(base_unit, progression, settings.base_unit, steps);

    // The settings and steps are captured by reference; both outlive the call, which returns only
    // when the solve is done.
    const SolvedChain solved = without_interpreter_lock(
        "the live plan", [&](LockRetakeEvery20ms& retake_lock_if_due) {
            return solved_chain(settings, steps, retake_lock_if_due);
        });
    const LiveChain& chain = solved.chain;

    pyx::Ref result = pyx::Ref::checked(PyDict_New());
    set_item(result.get(), "transient_count", unsigned_integer(chain.transient_count));
    set_item(result.get(), "absorbing_count", unsigned_integer(chain.absorbing_count));
    set_item(result.get(), "states",
             unsigned_integer(std::uint64_t{chain.transient_count} + chain.absorbing_count));
    // Signed, unlike the counts above, because a start that is already absorbing has a negative
    // code.
    set_item(result.get(), "start", pyx::integer(chain.start));
    // The q buffers are parallel, and so are the r buffers: entry k is one transition from row k
    // to column k with chance k. The chain's steps, hits and misses are not part of the dict.
    set_item(result.get(), "q_rows", bytes_of(chain.q_rows));
    set_item(result.get(), "q_cols", bytes_of(chain.q_cols));
    set_item(result.get(), "q_chances", bytes_of(chain.q_chances));
    set_item(result.get(), "r_rows", bytes_of(chain.r_rows));
    set_item(result.get(), "r_cols", bytes_of(chain.r_cols));
    set_item(result.get(), "r_chances", bytes_of(chain.r_chances));
    set_item(result.get(), "stakes", bytes_of(chain.stakes));
    set_item(result.get(), "absorbing_balances", bytes_of(chain.absorbing_balances));
    set_item(result.get(), "absorbing_outcomes", bytes_of(chain.absorbing_outcomes));
    set_item(result.get(), "visits", bytes_of(solved.solution.visits));
    set_item(result.get(), "absorbed", bytes_of(solved.solution.absorbed));
    return result;
}

const char live_states_doc[] =
    "live_states($module, base_unit, initial_balance, goal, max_loss, progression, "
    "table_limit)\n--\n\n"
    "The number of states of the live plan, with every refusal of live_chain()\n"
    "(the same ValueErrors, the caps included) but without its solve: a plan\n"
    "that passes here is solved by live_chain(). Runs without the interpreter\n"
    "lock.";

// Its checks run in the same order as those of live_chain(), so both refuse the same arguments in
// the same way. A check added to one belongs in the other too.
pyx::Ref live_states(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    static const pyx::Parameters params("live_states", "base_unit", "initial_balance", "goal",
                                        "max_loss", "progression", "table_limit");
    const auto [base_unit, initial_balance, goal, max_loss, progression, table_limit] =
        arguments(params, args, nargsf, kwnames);
    const LiveSettings settings =
        live_settings(base_unit, initial_balance, goal, max_loss, table_limit);
    const std::vector<money::Amount> steps = progression.progression();
    refuse_zero_stakes(base_unit, progression, settings.base_unit, steps);

    const std::uint64_t states = without_interpreter_lock("the live plan", [&] {
        // The start balance is rounded exactly as in solved_chain(); a difference here could count
        // the states of another chain than the one that gets solved.
        const LiveChain chain = enumerate_live_chain(
            settings.limits, money::round2(settings.limits.initial_balance), settings.base_unit,
            steps);
        // Applies the solve's work cap without solving, so a plan that is too costly is refused
        // here as well and not merely counted.
        check_live_solve(chain);
        return std::uint64_t{chain.transient_count} + chain.absorbing_count;
    });
    return unsigned_integer(states);
}

const char live_plans_doc[] =
    "live_plans($module, base_unit, initial_balance, goal, max_loss, progressions, "
    "table_limit)\n--\n\n"
    "The live plan of each progression in `progressions` (a sequence of\n"
    "sequences, read once as they are when the call starts), solved exactly as\n"
    "live_chain() solves it. Returns a list of\n"
    "tuples (goal_chance, expected_rounds, expected_staked,\n"
    "expected_final_balance, states), one per progression, or None for a plan\n"
    "above the state cap or the work cap. Refuses the arguments live_chain()\n"
    "refuses, a progression by its place (\"progressions[2]\"), before it\n"
    "solves any; runs without the interpreter lock, and Ctrl+C stops it\n"
    "between two plans or within a solve.";

// Works in two passes: every progression is read and checked under the lock, and only then is the
// first one solved. A bad progression at the end therefore costs no solving time.
pyx::Ref live_plans(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    static const pyx::Parameters params("live_plans", "base_unit", "initial_balance", "goal",
                                        "max_loss", "progressions", "table_limit");
    const auto [base_unit, initial_balance, goal, max_loss, progressions, table_limit] =
        arguments(params, args, nargsf, kwnames);
    const LiveSettings settings =
        live_settings(base_unit, initial_balance, goal, max_loss, table_limit);
    // The items come as a tuple that this reference keeps alive, so the count and the places stay
    // fixed while the loop below reads them.
    const pyx::Ref plans = progressions.items("progressions");
    const Py_ssize_t count = PyTuple_GET_SIZE(plans.get());
    std::vector<std::vector<money::Amount>> all_steps;
    all_steps.reserve(static_cast<std::size_t>(count));
    for (Py_ssize_t i = 0; i < count; ++i) {
        // The place i goes into the argument, so that a refusal can name the progression it
        // concerns.
        const Argument progression = progressions.item(plans.get(), i);
        all_steps.push_back(progression.progression());
        refuse_zero_stakes(base_unit, progression, settings.base_unit, all_steps.back());
    }

    // Holds one entry per progression in input order; an empty optional stands for a plan above a
    // cap.
    const std::vector<std::optional<PlanFigures>> priced = without_interpreter_lock(
        "the live plan", [&](LockRetakeEvery20ms& retake_lock_if_due) {
            std::vector<std::optional<PlanFigures>> done;
            done.reserve(all_steps.size());
            for (const auto& steps : all_steps) {
                // One plan above a cap leaves the others standing.
                try {
                    // The solved chain is a temporary, so its arrays are freed before the next
                    // plan starts and only the five figures are kept.
                    done.emplace_back(figures(solved_chain(settings, steps, retake_lock_if_due)));
                } catch (const TooManyStates&) {
                    // An empty entry is still appended, to keep index i on progression i. Only the
                    // two cap exceptions are handled this way; any other, such as
                    // money::LeftExactRange, ends the whole call.
                    done.emplace_back();
                } catch (const TooMuchWork&) {
                    done.emplace_back();
                }
                // Also reached after a plan that hit a cap, so a long run of such plans can still
                // be interrupted.
                retake_lock_if_due();
            }
            return done;
        });

    // The new list starts with null slots, so each one must be filled before the list is returned.
    // If a row fails to build, dropping the partly filled list is allowed.
    pyx::Ref result = pyx::Ref::checked(PyList_New(count));
    for (Py_ssize_t i = 0; i < count; ++i) {
        const std::optional<PlanFigures>& p = priced[static_cast<std::size_t>(i)];
        // The cast is required: K reads an unsigned long long from the variable arguments, where
        // nothing converts the type.
        pyx::Ref row = p ? pyx::Ref::checked(Py_BuildValue(
                               "(ddddK)", p->goal_chance, p->expected_rounds, p->expected_staked,
                               p->expected_final_balance,
                               static_cast<unsigned long long>(p->states)))
                         : pyx::none();
        // PyList_SET_ITEM takes over the reference, hence release(); keeping it in row as well
        // would drop it twice.
        PyList_SET_ITEM(result.get(), i, row.release());
    }
    return result;
}

}  // namespace quindle::odds
