#include "live_plan.hpp"

#include "pynumber.hpp"

namespace quindle::live_plan {

pyx::Ref unrounded_stake(PyObject* step, PyObject* base_unit) { return num::mul(step, base_unit); }

pyx::Ref stake(PyObject* step, PyObject* base_unit) {
    return num::round2(unrounded_stake(step, base_unit).get());
}

bool within_money_limits(const Limits& limits, PyObject* balance, PyObject* stake) {
    pyx::Ref floor = num::sub(limits.initial_balance, limits.max_loss);
    pyx::Ref needed = num::add(floor.get(), stake);
    if (!num::ge(balance, needed.get())) return false;
    pyx::Ref target = num::add(limits.initial_balance, limits.goal);
    return num::lt(balance, target.get());
}

bool within_table_limit(const Limits& limits, PyObject* unrounded_stake) {
    return num::le(unrounded_stake, limits.table_limit);
}

// The stake comes rounded already; rounding it once more changes nothing for
// ints and floats, but a number type of the caller's own may round otherwise,
// and the books take the same steps whatever the type.
pyx::Ref booked(PyObject* balance, PyObject* stake) {
    pyx::Ref placed = num::round2(stake);
    pyx::Ref left = num::sub(balance, placed.get());
    return num::round2(left.get());
}

pyx::Ref credited(PyObject* balance, PyObject* step, PyObject* base_unit) {
    pyx::Ref three = pyx::integer(3);
    pyx::Ref unit = num::round2(base_unit);
    pyx::Ref units = num::mul(three.get(), step);
    pyx::Ref win = num::mul(units.get(), unit.get());
    pyx::Ref sum = num::add(balance, win.get());
    return num::round2(sum.get());
}

Py_ssize_t step_after_miss(Py_ssize_t step_index, Py_ssize_t steps) {
    const Py_ssize_t next = step_index + 1;
    return next >= steps ? 0 : next;
}

// Unlike the stop test, "Lost" needs a balance that moved, and the table
// test compares the rounded stake.
pyx::Ref outcome_word(const Limits& limits, PyObject* balance, PyObject* next_stake) {
    pyx::Ref target = num::add(limits.initial_balance, limits.goal);
    if (num::ge(balance, target.get())) return pyx::text("Won");
    pyx::Ref floor = num::sub(limits.initial_balance, limits.max_loss);
    pyx::Ref needed = num::add(floor.get(), next_stake);
    if (num::lt(balance, needed.get()) && pyx::compare(balance, limits.initial_balance, Py_NE)) {
        return pyx::text("Lost");
    }
    if (num::gt(next_stake, limits.table_limit)) return pyx::text("Table Limit");
    return pyx::text("Tied");
}

}  // namespace quindle::live_plan
