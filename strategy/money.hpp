// Money amounts as C doubles for the simulator's fast path.
//
// Within the fast range every amount is a Python float or an int that a
// double holds exactly, and so is every sum the plan forms from them: an int
// operation then gives the same number in a double as in Python, a float
// operation is the very IEEE operation Python performs, and comparisons are
// exact either way. Whether a value is a Python int or a float only decides
// whether it is rounded to two decimals and which type it becomes again when
// the run moves on to Python objects.
#pragma once

#include "exact_round.hpp"
#include "../common/pyref.hpp"

#include <cmath>
#include <optional>

namespace quindle::money {

// Below 2**52 / 100: two-decimal rounding stays exact without text, and the
// plan's sums of a few such amounts stay far below 2**53.
inline constexpr double fast_limit = exact::round2_limit;

inline bool in_fast_range(double value) { return std::fabs(value) < fast_limit; }

struct Amount {
    double value;
    bool is_int;
};

// An exact int or an exact float within the fast range; subclasses (bool,
// numpy scalars) and other types have rules of their own and stay objects.
inline std::optional<Amount> from_object(PyObject* obj) {
    if (PyFloat_CheckExact(obj)) {
        const double value = PyFloat_AS_DOUBLE(obj);
        if (!in_fast_range(value)) return std::nullopt;
        return Amount{value, false};
    }
    if (!PyLong_CheckExact(obj)) return std::nullopt;
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(obj, &overflow);
    if (value == -1 && PyErr_Occurred()) pyx::throw_error();
    if (overflow != 0) return std::nullopt;
    const auto exact = static_cast<double>(value);  // exact within the range checked next
    if (!in_fast_range(exact)) return std::nullopt;
    return Amount{exact, true};
}

inline pyx::Ref to_object(double value, bool is_int) {
    if (!is_int) return pyx::floating(value);
    return pyx::Ref::checked(PyLong_FromDouble(value));  // integral: exact
}

// round(x, 2) of a value of either type: an int stays as it is.
inline std::optional<double> round2(double value, bool is_int) {
    if (is_int) return value;
    return exact::round2(value);
}

}  // namespace quindle::money
