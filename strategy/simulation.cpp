// The staking plan, played on C numbers while the amounts allow it and on
// Python objects otherwise. Both versions take the same steps in the same
// order; the C one hands its state over to the object one, at the step it
// could not take, as soon as an amount leaves its range.
#include "simulation.hpp"

#include "host.hpp"
#include "money.hpp"
#include "names.hpp"
#include "pynumber.hpp"

#include <optional>

namespace quindle::simulation {
namespace {

using money::Amount;

pyx::Ref draw_spin(PyObject* module) {
    pyx::Ref oddsmill = global(module, names::Oddsmill);
    pyx::Ref spin_wheel = pyx::getattr(oddsmill.get(), names::spin_wheel);
    return pyx::Ref::checked(PyObject_CallNoArgs(spin_wheel.get()));
}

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

bool play(PyObject* module, Pacer& pacer, ObjectRun& run) {
    for (;;) {
        if (!may_spin(run)) return reached(run);
        pacer.before_spin();
        pyx::Ref spin = draw_spin(module);
        debit(run);
        settle(run, is_win(spin.get()));
    }
}

// ---- on C numbers --------------------------------------------------------

struct FastRun {
    Amount base_unit;
    Amount initial_balance;
    Amount best_balance;
    Amount balance;
    Amount goal;
    Amount max_loss;
    Amount bet_amount;
};

std::optional<FastRun> start_fast(PyObject* base_unit_object, PyObject* initial_object,
                                  PyObject* goal_object, PyObject* max_loss_object) {
    const auto base_unit = Amount::from_object(base_unit_object);
    const auto given_initial = Amount::from_object(initial_object);
    const auto given_goal = Amount::from_object(goal_object);
    const auto given_max_loss = Amount::from_object(max_loss_object);
    if (!base_unit || !given_initial || !given_goal || !given_max_loss) return std::nullopt;
    const auto initial = money::round2(*given_initial);
    if (!initial) return std::nullopt;
    const auto balance = money::round2(*initial);
    const auto max_loss = money::round2(*given_max_loss);
    const auto goal = money::round2(*given_goal);
    const auto bet_amount = money::times(2, *base_unit);
    if (!balance || !max_loss || !goal || !bet_amount) return std::nullopt;
    return FastRun{*base_unit, *initial, *initial, *balance, *goal, *max_loss, *bet_amount};
}

ObjectRun to_objects(const FastRun& run, PyObject* base_unit) {
    ObjectRun objects;
    objects.base_unit = pyx::Ref::owning(base_unit);
    objects.initial_balance = run.initial_balance.to_object();
    objects.best_balance = run.best_balance.to_object();
    objects.balance = run.balance.to_object();
    objects.goal = run.goal.to_object();
    objects.max_loss = run.max_loss.to_object();
    objects.bet_amount = run.bet_amount.to_object();
    return objects;
}

std::optional<bool> may_spin(const FastRun& run) {
    const auto floor = money::sub(run.initial_balance, run.max_loss);
    if (!floor) return std::nullopt;
    const auto needed = money::add(*floor, run.bet_amount);
    if (!needed) return std::nullopt;
    const auto covered = money::at_least(run.balance, *needed);
    if (!covered || !*covered) return covered;
    const auto target = money::add(run.initial_balance, run.goal);
    if (!target) return std::nullopt;
    return money::less(run.balance, *target);
}

std::optional<bool> reached(const FastRun& run) {
    const auto target = money::add(run.initial_balance, run.goal);
    if (!target) return std::nullopt;
    return money::at_least(run.balance, *target);
}

std::optional<Amount> debited(const FastRun& run) {
    const auto left = money::sub(run.balance, run.bet_amount);
    if (!left) return std::nullopt;
    return money::round2(*left);
}

// Changes `run` only when every step fits; false leaves it as it was.
bool settle(FastRun& run, bool win) {
    const auto tripled = money::times(3, run.bet_amount);
    if (!tripled) return false;
    if (!win) {
        run.bet_amount = *tripled;
        return true;
    }
    const auto credit = money::round_half(*tripled);
    if (!credit) return false;
    const auto balance = money::add(run.balance, *credit);
    if (!balance) return false;
    const auto new_best = money::greater(*balance, run.best_balance);
    if (!new_best) return false;
    if (*new_best) {
        const auto first_stake = money::times(2, run.base_unit);
        if (!first_stake) return false;
        run.best_balance = *balance;
        run.bet_amount = *first_stake;
    }
    run.balance = *balance;
    return true;
}

bool play(PyObject* module, Pacer& pacer, FastRun& run, PyObject* base_unit) {
    for (;;) {
        const std::optional<bool> go_on = may_spin(run);
        if (!go_on) {
            ObjectRun objects = to_objects(run, base_unit);
            return play(module, pacer, objects);
        }
        if (!*go_on) {
            const std::optional<bool> done = reached(run);
            return done ? *done : reached(to_objects(run, base_unit));
        }
        pacer.before_spin();
        pyx::Ref spin = draw_spin(module);
        const std::optional<Amount> balance = debited(run);
        if (!balance) {
            ObjectRun objects = to_objects(run, base_unit);
            debit(objects);
            settle(objects, is_win(spin.get()));
            return play(module, pacer, objects);
        }
        run.balance = *balance;
        const bool win = is_win(spin.get());
        if (!settle(run, win)) {
            ObjectRun objects = to_objects(run, base_unit);
            settle(objects, win);
            return play(module, pacer, objects);
        }
    }
}

}  // namespace

bool reaches_goal(PyObject* module, Pacer& pacer, PyObject* base_unit,
                  PyObject* initial_balance, PyObject* goal, PyObject* max_loss) {
    refuse_non_positive(base_unit);
    if (std::optional<FastRun> fast = start_fast(base_unit, initial_balance, goal, max_loss)) {
        return play(module, pacer, *fast, base_unit);
    }
    ObjectRun run = start(base_unit, initial_balance, goal, max_loss);
    return play(module, pacer, run);
}

}  // namespace quindle::simulation
