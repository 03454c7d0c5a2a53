// scan_n_numbers: watches the table spin by spin until a target has been
// missed `scan_times` times in a row. The call's frame unpacks and checks the
// arguments and runs the passes; each pass is of one kind, chosen afresh
// every time, and each kind of window update is a function of its own.
#include "functions.hpp"
#include "module_globals.hpp"
#include "targets.hpp"
#include "../common/args.hpp"
#include "../common/checkpoint.hpp"

#include <optional>
#include <utility>

namespace quindle {
namespace {

constexpr double undo_delay_seconds = 0.1;

// ---- arguments ------------------------------------------------------------

struct ScanArguments {
    PyObject* casino;
    PyObject* table;
    PyObject* currency;
    PyObject* balance;
    PyObject* initial_balance;
    PyObject* version;
    Py_ssize_t scan_times;
    int option;               // the target code 1-7
    PyObject* last_numbers;   // a list
    bool at_stake_us;         // a screen that shows only the latest result
    bool just_start;
};

Py_ssize_t checked_scan_times(PyObject* scan_times) {
    pyx::Ref as_index = pyx::Ref::checked(PyNumber_Index(scan_times));
    pyx::Ref one = pyx::integer(1);
    if (pyx::compare(as_index.get(), one.get(), Py_LT)) {
        pyx::raise(PyExc_ValueError, "scan_n_numbers() argument 'scan_times' must be 1 or more, not %R", scan_times);
    }
    const std::optional<long long> value = pyx::as_long_long(as_index.get());
    if (!value || !std::in_range<Py_ssize_t>(*value)) {
        // The wording of Python's own conversion, which this check stands in for.
        pyx::raise(PyExc_OverflowError, "Python int too large to convert to C ssize_t");
    }
    return static_cast<Py_ssize_t>(*value);
}

int checked_option(PyObject* option) {
    const int code = targets::option_code(option);
    if (code == 0) {
        pyx::raise(PyExc_ValueError,
                   "scan_n_numbers() argument 'option' must be a target code from 1 to 7 or "
                   "its label, not %R",
                   option);
    }
    return code;
}

PyObject* checked_list(PyObject* last_numbers) {
    if (!PyList_Check(last_numbers)) {
        pyx::raise(PyExc_TypeError,
                   "scan_n_numbers() argument 'last_numbers' must be a list, not %.200s",
                   Py_TYPE(last_numbers)->tp_name);
    }
    return last_numbers;
}

bool is_stake_us(PyObject* casino) {
    pyx::Ref stake_us = pyx::text("Stake_us");
    return pyx::equals(casino, stake_us.get());
}

// At Stake_us the window only grows up to scan_times and is judged at
// exactly that length; any other start could never choose a target.
void refuse_endless_stake_us_window(const ScanArguments& a) {
    const Py_ssize_t size = PyList_GET_SIZE(a.last_numbers);
    if (size > a.scan_times) {
        pyx::raise(PyExc_ValueError,
                   "scan_n_numbers() argument 'last_numbers' must hold at most scan_times "
                   "(%zd) results at Stake_us, not %zd",
                   a.scan_times, size);
    }
    if (a.just_start && size >= a.scan_times) {
        pyx::raise(PyExc_ValueError,
                   "scan_n_numbers() argument 'last_numbers' must hold fewer than scan_times "
                   "(%zd) results for a first scan at Stake_us, not %zd",
                   a.scan_times, size);
    }
}

// ---- the kind of a pass ---------------------------------------------------

enum class Pass {
    first_scan,   // off Stake_us, the call's first pass: the last scan_times results
    first_read,   // at Stake_us, the call's first pass: the latest result joins the window
    no_new_spin,  // at Stake_us the screen has not changed: nothing to read
    grow,         // at Stake_us the window is still short: the latest result joins it
    roll,         // the latest result goes in front and the oldest drops out
};

Pass next_pass(const ScanArguments& a, bool just_start, bool new_spin, Py_ssize_t window_size) {
    if (!a.at_stake_us) return just_start ? Pass::first_scan : Pass::roll;
    if (just_start) return Pass::first_read;
    if (!new_spin) return Pass::no_new_spin;
    return window_size < a.scan_times ? Pass::grow : Pass::roll;
}

// ---- window updates -------------------------------------------------------

// Both copies make their list before they read the window, which may be the
// caller's: under Python 3.11 making an object may run the garbage collector,
// whose finalisers may change that list. Appending runs no Python code.
pyx::Ref reversed_copy(PyObject* list) {
    pyx::Ref copy = pyx::new_list();
    for (Py_ssize_t i = PyList_GET_SIZE(list); i-- > 0;) {
        pyx::append(copy.get(), PyList_GET_ITEM(list, i));
    }
    return copy;
}

// `newest` in front of the window. The oldest result drops out once the
// window holds `length` results; a shorter window grows by one.
pyx::Ref pushed_front(PyObject* window, PyObject* newest, Py_ssize_t length) {
    pyx::Ref pushed = pyx::new_list();
    pyx::append(pushed.get(), newest);
    const Py_ssize_t size = PyList_GET_SIZE(window);
    const Py_ssize_t kept = size < length ? size : size - 1;
    for (Py_ssize_t i = 0; i < kept; ++i) pyx::append(pushed.get(), PyList_GET_ITEM(window, i));
    return pushed;
}

class TableScan {
public:
    TableScan(PyObject* module, const ScanArguments& arguments)
        : module_(module),
          a_(arguments),
          window_(pyx::Ref::owning(arguments.last_numbers)),
          just_start_(arguments.just_start) {}

    pyx::Ref run() {
        velmora(module_, names::save_last_results, a_.casino, a_.table);
        for (;;) {
            pyx::checkpoint();
            velmora(module_, names::can_I_bet, a_.casino, a_.table);
            pyx::Ref difference =
                velmora(module_, names::is_there_a_difference, a_.casino, a_.table);
            const bool new_spin = pyx::is_true(difference.get());
            if (a_.at_stake_us && new_spin) {
                velmora(module_, names::save_last_results, a_.casino, a_.table);
            }

            const Pass pass =
                next_pass(a_, just_start_, new_spin, PyList_GET_SIZE(window_.get()));
            const int target = play(pass);
            if (target != 0) return pyx::tuple(pyx::integer(target), window_);

            if (!a_.at_stake_us) place_and_undo_chip();
            velmora(module_, names::bet_time_closed, a_.casino, a_.table);
        }
    }

private:
    // The target the pass chose, or 0.
    int play(Pass pass) {
        switch (pass) {
        case Pass::first_scan: return first_scan();
        case Pass::first_read: first_read(); return 0;
        case Pass::no_new_spin: return 0;
        case Pass::grow: return grow();
        case Pass::roll: return roll();
        }
        return 0;  // not reached: every kind returns above
    }

    pyx::Ref result_at(Py_ssize_t place) {
        pyx::Ref at = pyx::Ref::checked(PyLong_FromSsize_t(place));
        return velmora(module_, names::result_check, a_.casino, a_.table, at.get());
    }

    int decide() const { return counters_.chosen(a_.option, a_.scan_times); }

    // Reads the last scan_times results oldest first, into the caller's list,
    // counting each as it comes; the window is that list newest first.
    int first_scan() {
        for (Py_ssize_t i = 1; i <= a_.scan_times; ++i) {
            pyx::Ref result = result_at(a_.scan_times + 1 - i);
            pyx::append(window_.get(), result.get());
            counters_.apply(result.get());
        }
        window_ = reversed_copy(window_.get());
        const int target = decide();
        if (target == 0) just_start_ = false;
        return target;
    }

    // Stake_us shows one result at a time: the first pass only keeps it.
    void first_read() {
        pyx::Ref result = result_at(1);
        pyx::append(window_.get(), result.get());
        just_start_ = false;
    }

    // The window, oldest first while it grows, is judged newest first on the
    // pass that fills it.
    int grow() {
        pyx::Ref result = result_at(1);
        pyx::append(window_.get(), result.get());
        const bool just_filled = PyList_GET_SIZE(window_.get()) == a_.scan_times;
        if (!just_filled) return 0;
        window_ = reversed_copy(window_.get());
        counters_.count_newest_first(window_.get());
        return decide();
    }

    int roll() {
        pyx::Ref result = result_at(1);
        window_ = pushed_front(window_.get(), result.get(), a_.scan_times);
        counters_.count_newest_first(window_.get());
        return decide();
    }

    // A pass without a target still touches the table: the smallest chip on
    // black, taken back a moment later.
    void place_and_undo_chip() {
        pyx::Ref chips = velmora(module_, names::get_base_units, a_.casino, a_.table, a_.currency);
        pyx::Ref smallest = call_global(module_, names::builtin_min, chips.get());
        velmora(module_, names::click_at_base_unit, a_.casino, a_.table, a_.currency,
                smallest.get(), a_.balance, a_.initial_balance, a_.version);
        velmora(module_, names::click_on_black, a_.casino, a_.table);
        sleep(module_, undo_delay_seconds);
        velmora(module_, names::click_at_undo, a_.casino, a_.table, a_.balance,
                a_.initial_balance);
    }

    PyObject* module_;
    const ScanArguments a_;
    pyx::Ref window_;  // the caller's list until a pass replaces it
    targets::MissCounters counters_;
    bool just_start_;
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
    const auto [casino, table, currency, balance, initial_balance, version, scan_times, option,
                last_numbers, just_start] = params.parse(args, nargsf, kwnames);
    // Checked in this order, as the fields are initialised.
    const ScanArguments arguments{
        .casino = casino,
        .table = table,
        .currency = currency,
        .balance = balance,
        .initial_balance = initial_balance,
        .version = version,
        .scan_times = checked_scan_times(scan_times),
        .option = checked_option(option),
        .last_numbers = checked_list(last_numbers),
        .at_stake_us = is_stake_us(casino),
        .just_start = pyx::equals(just_start, Py_True),
    };
    if (arguments.at_stake_us) refuse_endless_stake_us_window(arguments);
    TableScan scan(module, arguments);
    return scan.run();
}

}  // namespace quindle
