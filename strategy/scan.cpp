// scan_n_numbers: watches the table spin by spin until a target has been
// missed `scan_times` times in a row.
#include "functions.hpp"
#include "host.hpp"
#include "targets.hpp"
#include "../common/args.hpp"
#include "../common/checkpoint.hpp"

namespace quindle {
namespace {

constexpr double undo_delay_seconds = 0.1;

pyx::Ref reversed_copy(PyObject* list) {
    const Py_ssize_t size = PyList_GET_SIZE(list);
    pyx::Ref copy = pyx::new_list(size);
    for (Py_ssize_t i = 0; i < size; ++i) {
        PyObject* element = PyList_GET_ITEM(list, size - 1 - i);
        PyList_SET_ITEM(copy.get(), i, pyx::Ref::owning(element).release());
    }
    return copy;
}

// `newest` in front of the window. The oldest result drops out once the
// window holds `length` results; a shorter window grows by one.
pyx::Ref pushed_front(PyObject* window, PyObject* newest, Py_ssize_t length) {
    const Py_ssize_t size = PyList_GET_SIZE(window);
    const Py_ssize_t kept = size < length ? size : size - 1;
    pyx::Ref pushed = pyx::new_list(kept + 1);
    PyList_SET_ITEM(pushed.get(), 0, pyx::Ref::owning(newest).release());
    for (Py_ssize_t i = 0; i < kept; ++i) {
        PyList_SET_ITEM(pushed.get(), i + 1, pyx::Ref::owning(PyList_GET_ITEM(window, i)).release());
    }
    return pushed;
}

Py_ssize_t checked_scan_times(PyObject* scan_times) {
    pyx::Ref as_index = pyx::Ref::checked(PyNumber_Index(scan_times));
    pyx::Ref one = pyx::integer(1);
    if (pyx::compare(as_index.get(), one.get(), Py_LT)) {
        PyErr_Format(PyExc_ValueError, "scan_times must be 1 or more, not %R", scan_times);
        pyx::throw_error();
    }
    const Py_ssize_t value = PyLong_AsSsize_t(as_index.get());
    if (value == -1 && PyErr_Occurred()) pyx::throw_error();
    return value;
}

class TableScan {
public:
    TableScan(PyObject* module, PyObject* const* values) : module_(module) {
        casino_ = values[0];
        table_ = values[1];
        currency_ = values[2];
        balance_ = values[3];
        initial_balance_ = values[4];
        version_ = values[5];
        scan_times_ = checked_scan_times(values[6]);
        option_ = targets::option_code(values[7]);
        if (option_ == 0) {
            PyErr_Format(PyExc_ValueError,
                         "option must be a target code from 1 to 7 or its label, not %R",
                         values[7]);
            pyx::throw_error();
        }
        PyObject* last_numbers = values[8];
        if (!PyList_Check(last_numbers)) {
            PyErr_Format(PyExc_TypeError, "last_numbers must be a list, not %.200s",
                         Py_TYPE(last_numbers)->tp_name);
            pyx::throw_error();
        }
        window_ = pyx::Ref::owning(last_numbers);
        pyx::Ref stake_us = pyx::text("Stake_us");
        at_stake_us_ = pyx::equals(casino_, stake_us.get());
        just_start_ = pyx::equals(values[9], Py_True);
        if (at_stake_us_) refuse_endless_stake_us_window();
    }

    pyx::Ref run() {
        velmora(module_, names::save_last_results, casino_, table_);
        for (;;) {
            pyx::checkpoint();
            velmora(module_, names::can_I_bet, casino_, table_);
            pyx::Ref difference = velmora(module_, names::is_there_a_difference, casino_, table_);
            const bool changed = pyx::is_true(difference.get());
            if (at_stake_us_ && changed) velmora(module_, names::save_last_results, casino_, table_);

            int target = 0;
            if (just_start_ && !at_stake_us_) {
                target = first_scan();
            } else if (at_stake_us_) {
                target = stake_us_pass(changed);
            } else {
                target = rolling_pass();
            }
            if (target != 0) return pyx::tuple(pyx::integer(target), window_);

            if (!at_stake_us_) place_and_undo_chip();
            velmora(module_, names::bet_time_closed, casino_, table_);
        }
    }

private:
    // At Stake_us the window only grows up to scan_times and is judged at
    // exactly that length; any other start could never choose a target.
    void refuse_endless_stake_us_window() const {
        const Py_ssize_t size = PyList_GET_SIZE(window_.get());
        if (size > scan_times_) {
            PyErr_Format(PyExc_ValueError,
                         "at Stake_us last_numbers may hold at most scan_times (%zd) "
                         "results, not %zd",
                         scan_times_, size);
            pyx::throw_error();
        }
        if (just_start_ && size >= scan_times_) {
            PyErr_Format(PyExc_ValueError,
                         "at Stake_us a first scan needs last_numbers shorter than "
                         "scan_times (%zd), not %zd results",
                         scan_times_, size);
            pyx::throw_error();
        }
    }

    pyx::Ref result_at(Py_ssize_t place) {
        pyx::Ref at = pyx::Ref::checked(PyLong_FromSsize_t(place));
        return velmora(module_, names::result_check, casino_, table_, at.get());
    }

    int decide() const { return counters_.chosen(option_, scan_times_); }

    // Reads the last scan_times results oldest first, into the caller's list.
    int first_scan() {
        for (Py_ssize_t i = 1; i <= scan_times_; ++i) {
            pyx::Ref result = result_at(scan_times_ + 1 - i);
            pyx::append(window_.get(), result.get());
            counters_.apply(result.get());
        }
        window_ = reversed_copy(window_.get());
        const int target = decide();
        if (target == 0) just_start_ = false;
        return target;
    }

    int stake_us_pass(bool changed) {
        if (just_start_) {
            pyx::Ref result = result_at(1);
            pyx::append(window_.get(), result.get());
            just_start_ = false;
            return 0;
        }
        if (!changed) return 0;
        pyx::Ref result = result_at(1);
        if (PyList_GET_SIZE(window_.get()) < scan_times_) {
            pyx::append(window_.get(), result.get());
            if (PyList_GET_SIZE(window_.get()) == scan_times_) {
                window_ = reversed_copy(window_.get());
                just_quit_ = true;
            }
        }
        if (PyList_GET_SIZE(window_.get()) != scan_times_) return 0;
        // The pass that completes the window has already placed its result.
        if (!just_quit_) window_ = pushed_front(window_.get(), result.get(), scan_times_);
        just_quit_ = false;
        counters_.count_newest_first(window_.get());
        return decide();
    }

    int rolling_pass() {
        pyx::Ref result = result_at(1);
        window_ = pushed_front(window_.get(), result.get(), scan_times_);
        counters_.count_newest_first(window_.get());
        return decide();
    }

    // A pass without a target still touches the table: the smallest chip on
    // black, taken back a moment later.
    void place_and_undo_chip() {
        pyx::Ref chips = velmora(module_, names::get_base_units, casino_, table_, currency_);
        pyx::Ref smallest = call_global(module_, names::builtin_min, chips.get());
        velmora(module_, names::click_at_base_unit, casino_, table_, currency_, smallest.get(),
                balance_, initial_balance_, version_);
        velmora(module_, names::click_on_black, casino_, table_);
        sleep(module_, undo_delay_seconds);
        velmora(module_, names::click_at_undo, casino_, table_, balance_, initial_balance_);
    }

    PyObject* module_;
    PyObject* casino_;
    PyObject* table_;
    PyObject* currency_;
    PyObject* balance_;
    PyObject* initial_balance_;
    PyObject* version_;
    Py_ssize_t scan_times_ = 0;
    int option_ = 0;
    pyx::Ref window_;
    targets::MissCounters counters_;
    bool at_stake_us_ = false;
    bool just_start_ = false;
    bool just_quit_ = false;
};

}  // namespace

const char scan_n_numbers_doc[] =
    "scan_n_numbers($module, casino, table, currency, balance, initial_balance, version, "
    "scan_times, option, last_numbers, just_start)\n--\n\n"
    "Watches the table spin by spin until the option's target (any target for 7,\n"
    "\"Wait dozen/column\") has been missed scan_times times in a row; returns\n"
    "(target code, window of recent results, newest first).";

pyx::Ref scan_n_numbers(PyObject* module, PyObject* const* args, Py_ssize_t nargsf,
                        PyObject* kwnames) {
    static const pyx::Parameters params("scan_n_numbers", "casino", "table", "currency",
                                        "balance", "initial_balance", "version", "scan_times",
                                        "option", "last_numbers", "just_start");
    const auto values = params.parse(args, nargsf, kwnames);
    TableScan scan(module, values.data());
    return scan.run();
}

}  // namespace quindle
