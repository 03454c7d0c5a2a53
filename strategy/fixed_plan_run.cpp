// The fixed plan's run: its rules (fixed_rules.hpp) played on Amounts while
// every amount stays in their exact range, and on Python objects otherwise.
// The Amount run hands its state over to the object run at the step it could
// not take, so the run goes on as if it had been on objects from the start.
#include "fixed_plan_run.hpp"

#include "../rules/fixed_rules.hpp"
#include "../rules/money.hpp"
#include "../rules/pynumber.hpp"

#include <optional>

namespace quindle::simulation {
namespace {

using money::Amount;
using ObjectPlan = rules::FixedPlan<pyx::Ref>;
using ObjectPosition = rules::FixedPosition<pyx::Ref>;
using ExactPlan = rules::FixedPlan<Amount>;
using ExactPosition = rules::FixedPosition<Amount>;

// 13 <= spin <= 36, with Python's comparisons for a spin that is no plain int.
bool is_win(PyObject* spin) {
    if (PyLong_CheckExact(spin)) {
        const std::optional<long long> number = pyx::as_long_long(spin);
        return number && 13 <= *number && *number <= 36;
    }
    pyx::Ref lowest = pyx::integer(13);
    if (!num::le(lowest.get(), spin)) return false;
    pyx::Ref highest = pyx::integer(36);
    return num::le(spin, highest.get());
}

void refuse_non_positive(PyObject* base_unit) {
    pyx::Ref zero = pyx::integer(0);
    if (num::gt(base_unit, zero.get())) return;
    // A zero stake never moves the balance, so such a run would not end.
    // Quindle_Percentage's runs are the simulator's, so its refusal names the simulator.
    pyx::raise(PyExc_ValueError,
               "Quindle_Simulator() argument 'base_unit' must be greater than 0, not %R",
               base_unit);
}

// ---- on Python objects -------------------------------------------------

bool play(SpinSource& spins, const ObjectPlan& plan, ObjectPosition position) {
    for (;;) {
        if (!rules::may_spin(plan, position.balance, position.bet_amount)) {
            return rules::reached_goal(plan, position.balance);
        }
        pyx::Ref spin = spins.draw();
        position = rules::after_spin(plan, position, is_win(spin.get()));
    }
}

// ---- on Amounts ----------------------------------------------------------

using ExactStart = rules::FixedStart<Amount>;

std::optional<ExactStart> exact_start(PyObject* base_unit, PyObject* initial_balance,
                                      PyObject* goal, PyObject* max_loss) {
    const auto unit = money::from_object(base_unit);
    const auto initial = money::from_object(initial_balance);
    const auto goal_amount = money::from_object(goal);
    const auto max_loss_amount = money::from_object(max_loss);
    if (!unit || !initial || !goal_amount || !max_loss_amount) return std::nullopt;
    try {
        return rules::fixed_start(*unit, *initial, *goal_amount, *max_loss_amount);
    } catch (const money::LeftExactRange&) {
        return std::nullopt;
    }
}

ObjectPlan to_objects(const ExactPlan& plan) {
    return {.initial_balance = money::to_object(plan.initial_balance),
            .goal = money::to_object(plan.goal),
            .max_loss = money::to_object(plan.max_loss),
            .first_stake = money::to_object(plan.first_stake)};
}

ObjectPosition to_objects(const ExactPosition& position) {
    return {.balance = money::to_object(position.balance),
            .best_balance = money::to_object(position.best_balance),
            .bet_amount = money::to_object(position.bet_amount)};
}

bool play(SpinSource& spins, const ExactPlan& plan, ExactPosition position) {
    for (;;) {
        bool spin_due = false;
        try {
            spin_due = rules::may_spin(plan, position.balance, position.bet_amount);
            if (!spin_due) return rules::reached_goal(plan, position.balance);
        } catch (const money::LeftExactRange&) {
            return play(spins, to_objects(plan), to_objects(position));
        }
        pyx::Ref spin = spins.draw();
        const bool win = is_win(spin.get());
        try {
            position = rules::after_spin(plan, position, win);
        } catch (const money::LeftExactRange&) {
            // The spin is drawn: take this step on objects, then go on there.
            const ObjectPlan objects = to_objects(plan);
            return play(spins, objects, rules::after_spin(objects, to_objects(position), win));
        }
    }
}

}  // namespace

bool reaches_goal(SpinSource& spins, PyObject* base_unit, PyObject* initial_balance,
                  PyObject* goal, PyObject* max_loss) {
    std::optional<ExactStart> exact = exact_start(base_unit, initial_balance, goal, max_loss);
    // For the amounts the exact run takes, 2 * base_unit > 0 is base_unit > 0.
    if (!exact || !(exact->plan.first_stake.value > 0.0)) refuse_non_positive(base_unit);
    if (exact) return play(spins, exact->plan, exact->position);
    pyx::Ref unit = pyx::Ref::owning(base_unit);
    pyx::Ref initial = pyx::Ref::owning(initial_balance);
    pyx::Ref goal_ref = pyx::Ref::owning(goal);
    pyx::Ref max_loss_ref = pyx::Ref::owning(max_loss);
    const auto start = rules::fixed_start(unit, initial, goal_ref, max_loss_ref);
    return play(spins, start.plan, start.position);
}

}  // namespace quindle::simulation
