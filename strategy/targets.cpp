/*
 * Turns Python values into wheel numbers and target codes, and keeps a miss streak for each of the
 * six targets. A result passes through wheel_number into apply_number, which updates the streaks;
 * chosen then compares them with the wanted length. Streaks carry over between results until
 * count_newest_first resets them and replays a whole window.
 */
#include "targets.hpp"

#include <cmath>
#include <initializer_list>
#include <optional>

namespace quindle::targets {
namespace {

constexpr int highest_number = 36;

int small_int_number(long long value) {
    return value >= 0 && value <= highest_number ? static_cast<int>(value) : no_wheel_number;
}

// Anything that is not a plain int or float: ask its own equality, as
// membership in a set of ints would.
int number_by_equality(PyObject* value) {
    // 0 is tried last, so a value equal to several numbers yields the lowest from 1 up.
    for (int number = 1; number <= highest_number; ++number) {
        pyx::Ref candidate = pyx::integer(number);
        if (pyx::equals(value, candidate.get())) return number;
    }
    pyx::Ref zero = pyx::integer(0);
    return pyx::equals(value, zero.get()) ? 0 : no_wheel_number;
}

}  // namespace

int wheel_number(PyObject* value) {
    // The exact test rejects bool, an int subclass, so it is named here; other subclasses may
    // override equality and go to number_by_equality.
    if (PyLong_CheckExact(value) || PyBool_Check(value)) {
        const std::optional<long long> as_integer = pyx::as_long_long(value);
        return as_integer ? small_int_number(*as_integer) : no_wheel_number;
    }
    if (PyFloat_CheckExact(value)) {
        const double as_double = PyFloat_AS_DOUBLE(value);
        // NaN fails both comparisons; a fraction fails the floor test.
        if (!(as_double >= 0.0 && as_double <= highest_number)) return no_wheel_number;
        if (std::floor(as_double) != as_double) return no_wheel_number;
        return static_cast<int>(as_double);
    }
    return number_by_equality(value);
}

int option_code(PyObject* option) {
    for (int code = 1; code <= wait_code; ++code) {
        pyx::Ref as_code = pyx::integer(code);
        if (pyx::equals(option, as_code.get())) return code;
        pyx::Ref as_label = pyx::text(code_labels[static_cast<std::size_t>(code - 1)]);
        if (pyx::equals(option, as_label.get())) return code;
    }
    return 0;
}

pyx::Ref code_for_label(PyObject* label) {
    for (int code = 1; code <= wait_code; ++code) {
        pyx::Ref as_label = pyx::text(code_labels[static_cast<std::size_t>(code - 1)]);
        if (pyx::equals(label, as_label.get())) return pyx::integer(code);
    }
    for (const char* ftw : {ftw_dozen_label, ftw_column_label}) {
        pyx::Ref as_label = pyx::text(ftw);
        if (pyx::equals(label, as_label.get())) return as_label;
    }
    return pyx::Ref();
}

void MissCounters::apply_number(int number) noexcept {
    if (number < 0 || number > highest_number) return;
    for (int code = 1; code <= target_count; ++code) {
        auto& counter = misses_[static_cast<std::size_t>(code - 1)];
        // For 14, codes 2 and 5 drop to 0: 13 / 12 + 1 = 2 and 13 % 3 + 4 = 5.
        counter = wins(code, number) ? 0 : counter + 1;
    }
}

void MissCounters::count_newest_first(PyObject* window) {
    reset();
    for (Py_ssize_t index = PyList_GET_SIZE(window) - 1; index >= 0; --index) {
        // An element's own __eq__ may change the list under us.
        if (index >= PyList_GET_SIZE(window)) continue;
        // Holds its own reference while apply runs, since an element's __eq__ may remove it from
        // the list.
        pyx::Ref element = pyx::Ref::owning(PyList_GET_ITEM(window, index));
        apply(element.get());
    }
}

int MissCounters::chosen(int code, long long wanted) const noexcept {
    // The match is exact: with wanted 3, a streak of 4 chooses nothing until a hit resets it and
    // it climbs back to 3.
    if (code >= 1 && code <= target_count) return misses(code) == wanted ? code : 0;
    if (code != wait_code) return 0;
    for (int target = 1; target <= target_count; ++target) {
        if (misses(target) == wanted) return target;
    }
    return 0;
}

}  // namespace quindle::targets
