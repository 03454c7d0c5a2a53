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

// The page hides the wait field for the FTW rules but may leave a stale value
// behind, and a scan could never choose an FTW target anyway: their wait is
// never read, whichever way the settings came.
template <typename ReadWait>
pyx::Ref scan_times_for(PyObject* first_target, ReadWait&& read_wait) {
    // Returning before read_wait() is called means a stale value that int() would refuse cannot
    // stop an FTW run.
    if (is_ftw_label(first_target)) return pyx::integer(0);
    return read_wait();
}

// A stored wait value: "", " ", false, 0 and null mean no scan; anything
// else goes through int(), and what int() cannot read is refused by name.
pyx::Ref wait_count_from_form(PyObject* stored) {
    pyx::Ref zero = pyx::integer(0);
    pyx::Ref blank = pyx::text(" ");
    pyx::Ref empty = pyx::text("");
    // In Python 0 == False, so the first test also catches 0 and 0.0. The text "0" passes all four
    // tests and becomes 0 through int() below.
    if (pyx::equals(stored, Py_False) || pyx::equals(stored, blank.get()) ||
        pyx::equals(stored, empty.get()) || stored == Py_None) {
        return zero;
    }
    // int() rules apply: " 3 " gives 3 and the float 2.5 gives 2, while the text "2.5" raises
    // ValueError and is refused below.
    PyObject* count = PyNumber_Long(stored);
    if (count != nullptr) return pyx::Ref::consuming(count);
    pyx::PendingError failure;
    // Only the errors that mean an unreadable value are replaced by the named message. Anything
    // else, such as KeyboardInterrupt or MemoryError, goes on to the caller unchanged.
    if (!failure.matches(PyExc_ValueError) && !failure.matches(PyExc_TypeError) &&
        !failure.matches(PyExc_OverflowError)) {
        failure.restore();
        pyx::throw_error();
    }
    pyx::raise(PyExc_ValueError,
               "Quindle_Strategy() saved form field 'qlWait' must hold a whole number, not %R",
               stored);
}

Settings settings_from_form(PyObject* module) {
    pyx::Ref form = load_form(module);
    pyx::Ref extracted = call_global(module, names::process_data, form.get());
    pyx::Ref label = pyx::item(extracted.get(), 0);
    pyx::Ref stored_wait = pyx::item(extracted.get(), 1);
    pyx::Ref progression = pyx::item(extracted.get(), 2);

    // A null result means the label is unknown. It is tested before use, so the message can quote
    // the label as the form held it.
    pyx::Ref target = targets::code_for_label(label.get());
    if (!target) {
        pyx::raise(PyExc_ValueError,
                   "Quindle_Strategy() saved form field 'option_menu_quindle' must name a "
                   "target, not %R",
                   label.get());
    }
    Settings settings;
    settings.scan_times =
        scan_times_for(target.get(), [&] { return wait_count_from_form(stored_wait.get()); });
    // Here the original choice is the resolved target, not the form's label. The copy must come
    // before the move on the next line, which gives up the local reference.
    settings.original_choice = target;
    settings.first_target = std::move(target);
    settings.user_progression = std::move(progression);
    return settings;
}

Settings settings_from_triple(PyObject* number) {
    Settings settings;
    settings.original_choice = pyx::item(number, 0);
    pyx::Ref wait = pyx::item(number, 1);
    settings.user_progression = pyx::item(number, 2);

    PyObject* choice = settings.original_choice.get();
    // Labels are tried first; a null result leaves integer codes to the test below. So 3 is
    // accepted and used as given, while 0, 8 and True yield code 0 and are refused. When a label
    // does resolve, original_choice still holds the caller's own object.
    settings.first_target = targets::code_for_label(choice);
    if (!settings.first_target) {
        if (target_code(choice) == 0) {
            pyx::raise(PyExc_ValueError,
                       "Quindle_Strategy() argument 'number' must start with a target code from "
                       "1 to 7 or a target label, not %R",
                       choice);
        }
        settings.first_target = settings.original_choice;
    }
    // Unlike a form value, the caller's wait count is passed on without int() or the blank tests,
    // so its type stays as given.
    settings.scan_times = scan_times_for(settings.first_target.get(), [&] { return wait; });
    return settings;
}

void check_settings(const Settings& settings, PyObject* base_unit) {
    pyx::Ref zero = pyx::integer(0);
    pyx::Ref one = pyx::integer(1);
    // With code 7 the scan has to supply the dozen or column, and a count of 0 means no scan, so
    // the run would have nothing to bet on. The other targets may have a count of 0.
    if (target_code(settings.first_target.get()) == targets::wait_code &&
        num::lt(settings.scan_times.get(), one.get())) {
        pyx::raise(PyExc_ValueError,
                   "Quindle_Strategy() wait count must be at least 1 to wait for a dozen or "
                   "column, not %R",
                   settings.scan_times.get());
    }

    PyObject* progression = settings.user_progression.get();
    const Py_ssize_t steps = PyObject_Length(progression);
    // PyObject_Length returns -1 with a Python error set when the object has no length; that error
    // is passed on and not mistaken for an empty progression.
    if (steps < 0) pyx::throw_error();
    if (steps == 0) {
        pyx::raise(PyExc_ValueError,
                   "Quindle_Strategy() progression must have at least one step, not %R",
                   progression);
    }
    // Every step is checked up front: [1, 2, 0] is refused here at index 2, not in mid-run when
    // the betting reaches it.
    for (Py_ssize_t i = 0; i < steps; ++i) {
        pyx::Ref step = pyx::item(progression, i);
        // Written as "not greater" instead of "at most 0" so that NaN, for which every ordering
        // test is false, is refused too. The base unit test below works the same way.
        if (!num::gt(step.get(), zero.get())) {
            pyx::raise(PyExc_ValueError,
                       "Quindle_Strategy() progression steps must be greater than 0, not %R",
                       step.get());
        }
    }
    if (!num::gt(base_unit, zero.get())) {
        pyx::raise(PyExc_ValueError,
                   "Quindle_Strategy() argument 'base_unit' must be greater than 0, not %R",
                   base_unit);
    }
}

}  // namespace

int target_code(PyObject* target) {
    // bool is a subclass of int, so without the first test True would count as code 1.
    if (PyBool_Check(target) || !PyLong_Check(target)) return 0;
    const std::optional<long long> value = pyx::as_long_long(target);
    // An integer for which the conversion gives no value is treated as out of range, so the answer
    // is 0 and not an error.
    if (!value || *value < 1 || *value > targets::wait_code) return 0;
    return static_cast<int>(*value);
}

Settings read_settings(PyObject* module, const Arguments& args) {
    pyx::Ref zero = pyx::integer(0);
    // Equality decides, not type: False and 0.0 select the saved form just as 0 does. Both sources
    // then go through the same checks.
    Settings settings = pyx::equals(args.number, zero.get()) ? settings_from_form(module)
                                                             : settings_from_triple(args.number);
    check_settings(settings, args.base_unit);
    return settings;
}

}  // namespace quindle::live
