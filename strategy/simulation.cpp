// The staking plan, played on C doubles while the amounts allow it and on
// Python objects otherwise. Both versions take the same steps in the same
// order; the C one hands its state over to the object one, at the step it
// could not take, as soon as an amount leaves its range.
#include "simulation.hpp"

#include "money.hpp"
#include "names.hpp"
#include "pynumber.hpp"

#include <cmath>
#include <optional>

namespace quindle::simulation {
namespace {

// 13 <= spin <= 36, with Python's comparisons for a spin that is no plain int.
bool is_win(PyObject* spin) {
    if (PyLong_CheckExact(spin)) {
        int overflow = 0;
        const long long number = PyLong_AsLongLongAndOverflow(spin, &overflow);
        if (number == -1 && PyErr_Occurred()) pyx::throw_error();
        return overflow == 0 && 13 <= number && number <= 36;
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
    PyErr_Format(PyExc_ValueError, "base_unit must be greater than 0, not %R", base_unit);
    pyx::throw_error();
}

// ---- on Python objects -------------------------------------------------

struct ObjectRun {
    pyx::Ref base_unit;
    pyx::Ref initial_balance;
    pyx::Ref best_balance;
    pyx::Ref balance;
    pyx::Ref goal;
    pyx::Ref max_loss;
    pyx::Ref bet_amount;
};

ObjectRun start(PyObject* base_unit, PyObject* initial_balance, PyObject* goal,
                PyObject* max_loss) {
    ObjectRun run;
    run.base_unit = pyx::Ref::owning(base_unit);
    run.initial_balance = num::round2(initial_balance);
    run.best_balance = run.initial_balance;
    run.balance = num::round2(run.initial_balance.get());
    run.max_loss = num::round2(max_loss);
    run.goal = num::round2(goal);
    pyx::Ref two = pyx::integer(2);
    run.bet_amount = num::mul(two.get(), base_unit);
    return run;
}

bool may_spin(const ObjectRun& run) {
    pyx::Ref floor = num::sub(run.initial_balance.get(), run.max_loss.get());
    pyx::Ref needed = num::add(floor.get(), run.bet_amount.get());
    if (!num::ge(run.balance.get(), needed.get())) return false;
    pyx::Ref target = num::add(run.initial_balance.get(), run.goal.get());
    return num::lt(run.balance.get(), target.get());
}

bool reached(const ObjectRun& run) {
    pyx::Ref target = num::add(run.initial_balance.get(), run.goal.get());
    return num::ge(run.balance.get(), target.get());
}

void debit(ObjectRun& run) {
    pyx::Ref left = num::sub(run.balance.get(), run.bet_amount.get());
    run.balance = num::round2(left.get());
}

void settle(ObjectRun& run, bool win) {
    pyx::Ref three = pyx::integer(3);
    if (!win) {
        run.bet_amount = num::mul(three.get(), run.bet_amount.get());
        return;
    }
    pyx::Ref two = pyx::integer(2);
    pyx::Ref tripled = num::mul(three.get(), run.bet_amount.get());
    pyx::Ref half = num::true_div(tripled.get(), two.get());
    pyx::Ref credit = num::round0(half.get());
    run.balance = num::add(run.balance.get(), credit.get());
    if (num::gt(run.balance.get(), run.best_balance.get())) {
        run.best_balance = run.balance;
        run.bet_amount = num::mul(two.get(), run.base_unit.get());
    }
}

bool play(SpinSource& spins, ObjectRun& run) {
    for (;;) {
        if (!may_spin(run)) return reached(run);
        pyx::Ref spin = spins.draw();
        debit(run);
        settle(run, is_win(spin.get()));
    }
}

// ---- on C numbers --------------------------------------------------------

struct FastRun {
    double initial_balance;
    double best_balance;
    double balance;
    double goal;
    double max_loss;
    double bet_amount;
    double first_stake;  // 2 * base_unit
    // Which of them are Python ints; the stake always has the base unit's type.
    bool initial_is_int;
    bool best_is_int;
    bool balance_is_int;
    bool goal_is_int;
    bool max_loss_is_int;
    bool stake_is_int;
};

std::optional<FastRun> start_fast(PyObject* base_unit_object, PyObject* initial_object,
                                  PyObject* goal_object, PyObject* max_loss_object) {
    const auto base_unit = money::from_object(base_unit_object);
    const auto initial = money::from_object(initial_object);
    const auto goal = money::from_object(goal_object);
    const auto max_loss = money::from_object(max_loss_object);
    if (!base_unit || !initial || !goal || !max_loss) return std::nullopt;
    const auto initial_balance = money::round2(initial->value, initial->is_int);
    const auto rounded_goal = money::round2(goal->value, goal->is_int);
    const auto rounded_max_loss = money::round2(max_loss->value, max_loss->is_int);
    if (!initial_balance || !rounded_goal || !rounded_max_loss) return std::nullopt;
    const auto balance = money::round2(*initial_balance, initial->is_int);
    const double first_stake = 2.0 * base_unit->value;
    if (!balance || !money::in_fast_range(*initial_balance) ||
        !money::in_fast_range(*balance) || !money::in_fast_range(first_stake)) {
        return std::nullopt;
    }
    return FastRun{*initial_balance, *initial_balance, *balance,  *rounded_goal,
                   *rounded_max_loss, first_stake,      first_stake, initial->is_int,
                   initial->is_int,  initial->is_int,  goal->is_int, max_loss->is_int,
                   base_unit->is_int};
}

ObjectRun to_objects(const FastRun& run, PyObject* base_unit) {
    ObjectRun objects;
    objects.base_unit = pyx::Ref::owning(base_unit);
    objects.initial_balance = money::to_object(run.initial_balance, run.initial_is_int);
    objects.best_balance = money::to_object(run.best_balance, run.best_is_int);
    objects.balance = money::to_object(run.balance, run.balance_is_int);
    objects.goal = money::to_object(run.goal, run.goal_is_int);
    objects.max_loss = money::to_object(run.max_loss, run.max_loss_is_int);
    objects.bet_amount = money::to_object(run.bet_amount, run.stake_is_int);
    return objects;
}

// Every amount is within the fast range, so these sums are exact for ints
// and the same IEEE operations as in Python for floats.
bool may_spin(const FastRun& run) {
    if (!(run.balance >= run.initial_balance - run.max_loss + run.bet_amount)) return false;
    return run.balance < run.initial_balance + run.goal;
}

bool reached(const FastRun& run) { return run.balance >= run.initial_balance + run.goal; }

// round(balance - bet_amount, 2); false (run unchanged) when it leaves the range.
bool debit(FastRun& run) {
    const bool stays_int = run.balance_is_int && run.stake_is_int;
    const auto balance = money::round2(run.balance - run.bet_amount, stays_int);
    if (!balance || !money::in_fast_range(*balance)) return false;
    run.balance = *balance;
    run.balance_is_int = stays_int;
    return true;
}

// False (run unchanged) when an amount would leave the range.
bool settle(FastRun& run, bool win) {
    const double tripled = 3.0 * run.bet_amount;
    if (!win) {
        if (!money::in_fast_range(tripled)) return false;
        run.bet_amount = tripled;
        return true;
    }
    // round(3 * bet_amount / 2): an int credit, exact in a double here.
    const double balance = run.balance + std::nearbyint(tripled / 2.0);
    if (!money::in_fast_range(balance)) return false;
    if (balance > run.best_balance) {
        run.best_balance = balance;
        run.best_is_int = run.balance_is_int;
        run.bet_amount = run.first_stake;
    }
    run.balance = balance;
    return true;
}

bool play(SpinSource& spins, FastRun& run, PyObject* base_unit) {
    for (;;) {
        if (!may_spin(run)) return reached(run);
        pyx::Ref spin = spins.draw();
        if (!debit(run)) {
            ObjectRun objects = to_objects(run, base_unit);
            debit(objects);
            settle(objects, is_win(spin.get()));
            return play(spins, objects);
        }
        const bool win = is_win(spin.get());
        if (!settle(run, win)) {
            ObjectRun objects = to_objects(run, base_unit);
            settle(objects, win);
            return play(spins, objects);
        }
    }
}

}  // namespace

bool reaches_goal(SpinSource& spins, PyObject* base_unit, PyObject* initial_balance,
                  PyObject* goal, PyObject* max_loss) {
    std::optional<FastRun> fast = start_fast(base_unit, initial_balance, goal, max_loss);
    // For the amounts the fast path takes, 2 * base_unit > 0 is base_unit > 0.
    if (!fast || !(fast->first_stake > 0.0)) refuse_non_positive(base_unit);
    if (fast) return play(spins, *fast, base_unit);
    ObjectRun run = start(base_unit, initial_balance, goal, max_loss);
    return play(spins, run);
}

}  // namespace quindle::simulation
