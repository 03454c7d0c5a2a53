// ceiling(): the best chance of reaching the goal that any way of betting has.
#include "arguments.hpp"
#include "ceiling.hpp"
#include "functions.hpp"
#include "../common/args.hpp"

#include <cmath>
#include <vector>

namespace quindle::odds {
namespace {

// Amounts are rounded to two decimals as the live run rounds them.
std::int64_t cents_of(const char* function, const char* name, PyObject* value) {
    // After round2 the product is a whole number of cents but for float noise, which llround
    // removes: 0.29 * 100.0 gives 28.999999999999996 and becomes 29, where a plain cast would give
    // 28.
    const money::Amount exact = money::round2(amount(function, name, value));
    return std::llround(exact.value * 100.0);
}

// The sign is tested on the rounded cents, so -0.001 counts as 0 and passes. CeilingSettings needs
// both the goal and the loss limit to be at least 0.
std::int64_t not_negative_cents(const char* function, const char* name, PyObject* value) {
    const std::int64_t cents = cents_of(function, name, value);
    if (cents < 0) {
        pyx::raise(PyExc_ValueError, "%s() argument '%s' must be at least 0, not %R", function,
                   name, value);
    }
    return cents;
}

// The largest stake in cents that is not above the limit.
std::int64_t limit_cents(double limit) {
    // The product can land just beside a whole number, so floor is only a first guess and the
    // loops settle it by the division as_money() uses. For 0.29 the guess is 28, and 29 / 100.0 <=
    // 0.29 lifts it to 29.
    auto cents = static_cast<std::int64_t>(std::floor(limit * 100.0));
    while (static_cast<double>(cents + 1) / 100.0 <= limit) ++cents;
    while (static_cast<double>(cents) / 100.0 > limit) --cents;
    return cents;
}

std::optional<std::int64_t> table_limit_of(const char* function, PyObject* value) {
    if (value == Py_None) return std::nullopt;
    // Positive infinity has to be caught before limit_cents(), whose cast to a 64-bit integer has
    // no defined result for it.
    if (PyFloat_CheckExact(value) && std::isinf(PyFloat_AS_DOUBLE(value)) &&
        PyFloat_AS_DOUBLE(value) > 0) {
        return std::nullopt;  // no stake is above it: no limit
    }
    return limit_cents(amount(function, "table_limit", value).value);
}

std::vector<std::int64_t> chip_cents(const char* function, PyObject* chips) {
    // A list or tuple comes back as it is, another iterable as a new list. The chips read from it
    // below are borrowed references, so items must outlive the loop.
    pyx::Ref items = pyx::Ref::checked(
        PySequence_Fast(chips, "ceiling() argument 'chips' must be a sequence"));
    const Py_ssize_t count = PySequence_Fast_GET_SIZE(items.get());
    if (count == 0) pyx::raise(PyExc_ValueError, "%s() argument 'chips' is empty", function);
    std::vector<std::int64_t> cents;
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* chip = PySequence_Fast_GET_ITEM(items.get(), i);
        const double value = amount(function, "chips", chip).value;
        const double hundredths = value * 100.0;
        // A chip is refused, not rounded, when it is off a whole cent: 0.125 gives 12.5 against
        // 13. 0.004 rounds to 0 and fails the first test, which is written negated so that a NaN
        // fails it too.
        const double whole = std::round(hundredths);
        // The stand-in's tolerance: 0.1 * 3 is still 30 cents.
        if (!(whole >= 1.0) || std::fabs(hundredths - whole) > 1e-6) {
            pyx::raise(PyExc_ValueError,
                       "%s() argument 'chips' holds %R; a chip must be a whole number of cents "
                       "above 0",
                       function, chip);
        }
        cents.push_back(static_cast<std::int64_t>(whole));
    }
    return cents;
}

// Dividing by 100.0 gives the double nearest to the decimal amount, so 29 cents compare equal to
// Python's 0.29.
std::vector<double> as_money(const std::vector<std::int64_t>& cents) {
    std::vector<double> money;
    money.reserve(cents.size());
    for (const std::int64_t c : cents) money.push_back(static_cast<double>(c) / 100.0);
    return money;
}

}  // namespace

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
    "to below the goal. ValueError for a goal or loss limit below 0, a chip\n"
    "that is no whole number of cents above 0, and above the engine's caps.\n"
    "Runs without the interpreter lock; Ctrl+C stops it.";

// The Python arguments are all turned into plain C++ values before the lock is released, and the
// result objects are built only after the solve has returned.
pyx::Ref ceiling(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    static const pyx::Parameters params("ceiling", "initial_balance", "goal", "max_loss",
                                        "table_limit", "chips");
    const auto [initial_balance, goal, max_loss, table_limit, chips] =
        params.parse(args, nargsf, kwnames);
    const char* function = params.function();
    CeilingSettings settings{
        .initial_cents = cents_of(function, "initial_balance", initial_balance),
        .goal_cents = not_negative_cents(function, "goal", goal),
        .max_loss_cents = not_negative_cents(function, "max_loss", max_loss),
        .table_limit_cents = table_limit_of(function, table_limit),
        .chip_cents = chip_cents(function, chips)};

    const Ceiling best = without_interpreter_lock(
        "the ceiling", [&](const std::function<void()>& checkpoint) {
            return solve_ceiling(settings, checkpoint);
        });

    std::vector<double> balances(best.chances.size());
    // Each balance is worked out in whole cents and divided once, so no error builds up along the
    // grid: from 5000 cents in steps of 50, entry 3 is 5150 cents, or 51.5.
    for (std::size_t j = 0; j < balances.size(); ++j) {
        balances[j] = static_cast<double>(best.first_cents +
                                          static_cast<std::int64_t>(j) * best.step_cents) /
                      100.0;
    }
    pyx::Ref result = pyx::Ref::checked(PyDict_New());
    set_item(result.get(), "goal_chance", pyx::floating(best.goal_chance));
    set_item(result.get(), "expected_rounds", pyx::floating(best.expected_rounds));
    // An expected value need not be a whole number of cents, so it is divided as a double and not
    // rounded.
    set_item(result.get(), "expected_staked", pyx::floating(best.expected_staked_cents / 100.0));
    set_item(result.get(), "step", pyx::floating(static_cast<double>(best.step_cents) / 100.0));
    set_item(result.get(), "states", unsigned_integer(best.chances.size()));
    // This can be equal to or above states when the goal is already met at the start, as with a
    // goal of 0, so a caller must compare the two before indexing the buffers with it.
    set_item(result.get(), "start_index", pyx::integer(best.start_index));
    set_item(result.get(), "balances", bytes_of(balances));
    set_item(result.get(), "stakes", bytes_of(as_money(best.stake_cents)));
    set_item(result.get(), "chances", bytes_of(best.chances));
    return result;
}

}  // namespace quindle::odds
