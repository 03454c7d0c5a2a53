// The settings triple of a live run: from the caller or from the saved form,
// and the checks that keep a run from starting with settings that could
// never place a sound bet.
#include "form.hpp"
#include "live_run.hpp"
#include "module_globals.hpp"
#include "names.hpp"
#include "../rules/pynumber.hpp"
#include "targets.hpp"
#include "../common/pending_error.hpp"

#include <optional>
#include <utility>

namespace quindle::live {
namespace {

bool is_ftw_label(PyObject* target) {
    return PyUnicode_Check(target) &&
           (PyUnicode_CompareWithASCIIString(target, targets::ftw_dozen_label) == 0 ||
            PyUnicode_CompareWithASCIIString(target, targets::ftw_column_label) == 0);
}

// A stored wait value: "", " ", false, 0 and null mean no scan; anything
// else goes through int(), and what int() cannot read is refused by name.
pyx::Ref wait_count_from_form(PyObject* stored) {
    pyx::Ref zero = pyx::integer(0);
    pyx::Ref blank = pyx::text(" ");
    pyx::Ref empty = pyx::text("");
    if (pyx::equals(stored, Py_False) || pyx::equals(stored, blank.get()) ||
        pyx::equals(stored, empty.get()) || stored == Py_None) {
        return zero;
    }
    PyObject* count = PyNumber_Long(stored);
    if (count != nullptr) return pyx::Ref::consuming(count);
    pyx::PendingError failure;
    if (!failure.matches(PyExc_ValueError) && !failure.matches(PyExc_TypeError) &&
        !failure.matches(PyExc_OverflowError)) {
        failure.restore();
        pyx::throw_error();
    }
    pyx::raise(PyExc_ValueError,
               "Quindle_Strategy: the saved form's wait field qlWait holds no whole number: %R",
               stored);
}

Settings settings_from_form(PyObject* module) {
    pyx::Ref form = load_form(module);
    pyx::Ref extracted = call_global(module, names::process_data, form.get());
    pyx::Ref label = pyx::item(extracted.get(), 0);
    pyx::Ref stored_wait = pyx::item(extracted.get(), 1);
    pyx::Ref progression = pyx::item(extracted.get(), 2);

    pyx::Ref target = targets::code_for_label(label.get());
    if (!target) {
        pyx::raise(PyExc_ValueError, "Quindle_Strategy: the saved form names no known target: %R",
                   label.get());
    }
    Settings settings;
    // The page may leave a stale wait behind for the FTW labels, which never
    // scan: it is not read at all.
    settings.scan_times = is_ftw_label(target.get()) ? pyx::integer(0)
                                                     : wait_count_from_form(stored_wait.get());
    settings.original_choice = target;
    settings.first_target = std::move(target);
    settings.user_progression = std::move(progression);
    return settings;
}

Settings settings_from_triple(PyObject* number) {
    Settings settings;
    settings.original_choice = pyx::item(number, 0);
    settings.scan_times = pyx::item(number, 1);
    settings.user_progression = pyx::item(number, 2);

    PyObject* choice = settings.original_choice.get();
    settings.first_target = targets::code_for_label(choice);
    if (!settings.first_target) {
        if (target_code(choice) == 0) {
            pyx::raise(PyExc_ValueError,
                       "Quindle_Strategy: the target %R is neither a code 1 to 7 nor a target "
                       "label",
                       choice);
        }
        settings.first_target = settings.original_choice;
    }
    return settings;
}

void check_settings(Settings& settings, PyObject* base_unit) {
    pyx::Ref zero = pyx::integer(0);
    pyx::Ref one = pyx::integer(1);
    // The page hides the wait field for the FTW rules but may leave a stale
    // value in the form; a scan could never choose an FTW target anyway.
    if (is_ftw_label(settings.first_target.get())) settings.scan_times = zero;

    if (target_code(settings.first_target.get()) == targets::wait_code &&
        num::lt(settings.scan_times.get(), one.get())) {
        pyx::raise(PyExc_ValueError,
                   "Quindle_Strategy: waiting for a dozen or column needs a wait count of at "
                   "least 1, got %R",
                   settings.scan_times.get());
    }

    PyObject* progression = settings.user_progression.get();
    const Py_ssize_t steps = PyObject_Length(progression);
    if (steps < 0) pyx::throw_error();
    if (steps == 0) {
        pyx::raise(PyExc_ValueError, "Quindle_Strategy: the progression %R has no steps",
                   progression);
    }
    for (Py_ssize_t i = 0; i < steps; ++i) {
        pyx::Ref step = pyx::item(progression, i);
        if (!num::gt(step.get(), zero.get())) {
            pyx::raise(PyExc_ValueError,
                       "Quindle_Strategy: every step of the progression must be above 0, got %R",
                       step.get());
        }
    }
    if (!num::gt(base_unit, zero.get())) {
        pyx::raise(PyExc_ValueError, "Quindle_Strategy: the base unit must be above 0, got %R",
                   base_unit);
    }
}

}  // namespace

int target_code(PyObject* target) {
    if (PyBool_Check(target) || !PyLong_Check(target)) return 0;
    const std::optional<long long> value = pyx::as_long_long(target);
    if (!value || *value < 1 || *value > targets::wait_code) return 0;
    return static_cast<int>(*value);
}

Settings read_settings(PyObject* module, const Arguments& args) {
    pyx::Ref zero = pyx::integer(0);
    Settings settings = pyx::equals(args.number, zero.get()) ? settings_from_form(module)
                                                             : settings_from_triple(args.number);
    check_settings(settings, args.base_unit);
    return settings;
}

}  // namespace quindle::live
