// ceiling(): the best chance of reaching the goal that any way of betting has.
#include "arguments.hpp"
#include "ceiling.hpp"
#include "functions.hpp"
#include "results.hpp"
#include "unlocked_work.hpp"

#include <cmath>
#include <optional>
#include <vector>

namespace quindle::odds {
namespace {

// Amounts are rounded to two decimals as the live run rounds them.
std::int64_t cents(money::Amount amount) {
    // The product can land just beside a whole number: 0.29 * 100.0 is 28.999999999999996, which
    // llround takes to 29 where a plain cast would give 28.
    return std::llround(money::round2(amount).value * 100.0);
}

// The largest stake in cents that is not above the limit.
std::optional<std::int64_t> limit_cents(std::optional<money::Amount> limit) {
    // Without a limit, solve_ceiling bounds stakes by the size of the grid instead.
    if (!limit) return std::nullopt;
    // The floor of the product is only a first guess; the loops settle it by dividing back. For
    // 0.29 the guess is 28, but 29 / 100.0 <= 0.29 lifts it to 29, and 30 / 100.0 is above the
    // limit.
    auto cents = static_cast<std::int64_t>(std::floor(limit->value * 100.0));
    while (static_cast<double>(cents + 1) / 100.0 <= limit->value) ++cents;
    while (static_cast<double>(cents) / 100.0 > limit->value) --cents;
    return cents;
}

// Order and duplicates are kept, as solve_ceiling only takes the chips' common divisor and the
// sums they make. It divides by that divisor, so the list must hold at least one chip and no zero.
std::vector<std::int64_t> chip_cents(const Argument& chips) {
    const std::vector<money::Amount> values = chips.amounts();
    if (values.empty()) chips.refuse(PyExc_ValueError, "is empty");
    std::vector<std::int64_t> cents;
    cents.reserve(values.size());
    for (const money::Amount& chip : values) {
        const double hundredths = chip.value * 100.0;
        // The negated comparison below also refuses NaN. A chip of 0.004 rounds to 0 and fails it;
        // 0.125 gives 12.5, half a cent from 13, and fails the tolerance.
        const double whole = std::round(hundredths);
        // The stand-in's tolerance: 0.1 * 3 is still 30 cents.
        if (!(whole >= 1.0) || std::fabs(hundredths - whole) > 1e-6) {
            chips.refuse(PyExc_ValueError,
                         "holds %R; a chip must be a whole number of cents above 0",
                         money::to_object(chip).get());
        }
        cents.push_back(static_cast<std::int64_t>(whole));
    }
    return cents;
}

std::vector<double> as_money(const std::vector<std::int64_t>& cents) {
    std::vector<double> money;
    money.reserve(cents.size());
    for (const std::int64_t c : cents) money.push_back(static_cast<double>(c) / 100.0);
    return money;
}

}  // namespace

// Python reads the text up to the "--" line as the signature, so its names and order must match
// `params` in the function below.
const char ceiling_doc[] =
    "ceiling($module, initial_balance, goal, max_loss, table_limit, chips)\n--\n\n"
    "The highest chance of reaching initial_balance + goal that any way of\n"
    "betting has, when each round stakes on one dozen or column (12/37, paid 2\n"
    "to 1) an amount the chips make exactly, at most table_limit (None or inf:\n"
    "no limit) and at most the balance above initial_balance - max_loss.\n"
    "Amounts are rounded to cents as the live run rounds them. Returns a dict:\n"
    "goal_chance, expected_rounds and expected_staked under the best stakes,\n"
    "step (the chips' smallest common step), states (balances of the grid),\n"
    "start_index, and bytes buffers (float64) balances, stakes (one best stake\n"
    "per balance, 0.0 where none can be placed) and chances, from the floor up\n"
    "to below the goal. ValueError for a balance not above 0, a goal or loss\n"
    "limit below 0, no chips or a chip that is no whole number of cents above\n"
    "0, and above the engine's caps; TypeError for an amount that is no int\n"
    "or float, chips that are no sequence of them. Runs without the\n"
    "interpreter lock; Ctrl+C stops it.";

pyx::Ref ceiling(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    static const pyx::Parameters params("ceiling", "initial_balance", "goal", "max_loss",
                                        "table_limit", "chips");
    const auto [initial_balance, goal, max_loss, table_limit, chips] =
        arguments(params, args, nargsf, kwnames);
    // The braces evaluate in order, so the first bad amount is the one reported. Python arguments
    // are turned into plain integers here, before the lock is given up.
    const CeilingSettings settings{
        .initial_cents = cents(initial_balance.positive_in_cents()),
        .goal_cents = cents(goal.not_negative_in_cents()),
        .max_loss_cents = cents(max_loss.not_negative_in_cents()),
        .table_limit_cents = limit_cents(table_limit.limit()),
        .chip_cents = chip_cents(chips)};

    const Ceiling best = without_interpreter_lock(
        "the ceiling", [&](LockRetakeEvery20ms& retake_lock_if_due) {
            return solve_ceiling(settings, retake_lock_if_due);
        });

    // Each balance is counted in whole cents and divided once, so no error builds up along the
    // grid. With 100.00 to start, a loss limit of 10.25 and a step of 0.50, first_cents is 9000
    // and index 20 is the start again.
    std::vector<double> balances(best.chances.size());
    for (std::size_t j = 0; j < balances.size(); ++j) {
        balances[j] = static_cast<double>(best.first_cents +
                                          static_cast<std::int64_t>(j) * best.step_cents) /
                      100.0;
    }
    pyx::Ref result = pyx::Ref::checked(PyDict_New());
    set_item(result.get(), "goal_chance", pyx::floating(best.goal_chance));
    set_item(result.get(), "expected_rounds", pyx::floating(best.expected_rounds));
    set_item(result.get(), "expected_staked", pyx::floating(best.expected_staked_cents / 100.0));
    set_item(result.get(), "step", pyx::floating(static_cast<double>(best.step_cents) / 100.0));
    set_item(result.get(), "states", unsigned_integer(best.chances.size()));
    // With a goal of 0 this equals `states`, one past the end of the buffers: goal_chance is then
    // 1.0 and the expected figures stay 0.
    set_item(result.get(), "start_index", pyx::integer(best.start_index));
    set_item(result.get(), "balances", bytes_of(balances));
    set_item(result.get(), "stakes", bytes_of(as_money(best.stake_cents)));
    set_item(result.get(), "chances", bytes_of(best.chances));
    return result;
}

}  // namespace quindle::odds
