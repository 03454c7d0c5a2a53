// The live plan's money rules on Python numbers: the stop test, booking a
// stake, crediting a hit, the step after a miss and the outcome word. Each
// takes plain values, not the run state, so that another engine playing the
// same plan can share them with the live run.
#pragma once

#include "../common/pyref.hpp"

namespace quindle::live_plan {

// What a run is judged by; the money amounts as rounded at set-up.
struct Limits {
    PyObject* initial_balance;
    PyObject* goal;
    PyObject* max_loss;
    PyObject* table_limit;  // the largest stake on a dozen or column
};

// step * base_unit: the table limit is judged on it.
pyx::Ref unrounded_stake(PyObject* step, PyObject* base_unit);

// round(step * base_unit, 2): what the chips make up and the balance books.
pyx::Ref stake(PyObject* step, PyObject* base_unit);

// The stake fits above the loss floor and the goal is not reached yet.
bool within_money_limits(const Limits& limits, PyObject* balance, PyObject* stake);

// The unrounded stake is no more than the table allows.
bool within_table_limit(const Limits& limits, PyObject* unrounded_stake);

// round(balance - round(stake, 2), 2): the stake leaves the balance before
// the spin is known.
pyx::Ref booked(PyObject* balance, PyObject* stake);

// round(balance + 3 * step * round(base_unit, 2), 2): the stake back plus
// the 2 to 1 win, from the step that was played.
pyx::Ref credited(PyObject* balance, PyObject* step, PyObject* base_unit);

// The progression moves on one step after a miss, and after its last step
// starts again; a hit goes back to step 0.
Py_ssize_t step_after_miss(Py_ssize_t step_index, Py_ssize_t steps);

// "Won", "Lost", "Table Limit" or "Tied" for a run that stopped at `balance`
// with `next_stake` as the stake it would have played next.
pyx::Ref outcome_word(const Limits& limits, PyObject* balance, PyObject* next_stake);

}  // namespace quindle::live_plan
