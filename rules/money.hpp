// Money amounts as C doubles that follow Python's int and float rules.
//
// An Amount is a Python int or float whose magnitude is below 2**52 / 100.
// There an int is held exactly and so is every int sum or product that stays
// there, a float operation is the very IEEE operation Python performs, an int
// meeting a float converts exactly as in Python, comparisons are exact either
// way, and two-decimal rounding is exact without text. Every operation below
// therefore gives Python's result, or throws LeftExactRange when the result
// would leave that range: the simulator then goes on with Python objects, and
// the odds engine refuses the amounts.
#pragma once

#include "exact_round.hpp"
#include "../common/pyref.hpp"

#include <cmath>
#include <exception>
#include <optional>

namespace quindle::money {

inline constexpr double exact_limit = exact::round2_limit;

struct LeftExactRange final : std::exception {
    const char* what() const noexcept override { return "an amount left the exact range"; }
};

struct Amount {
    double value;
    bool is_int;  // a Python int (else a float); it only decides rounding and the type handed back
};

inline bool in_exact_range(double value) { return std::fabs(value) < exact_limit; }

[[noreturn]] inline void left_exact_range() { throw LeftExactRange{}; }

// The amount, or LeftExactRange (also for infinities and NaN).
inline Amount checked(double value, bool is_int) {
    if (!in_exact_range(value)) [[unlikely]] left_exact_range();
    return Amount{.value = value, .is_int = is_int};
}

inline Amount whole(long long value) { return checked(static_cast<double>(value), true); }

// An int meeting a float gives a float, as in Python.
inline Amount add(Amount a, Amount b) { return checked(a.value + b.value, a.is_int && b.is_int); }
inline Amount sub(Amount a, Amount b) { return checked(a.value - b.value, a.is_int && b.is_int); }
// Two ints: the exact product, since a double result below 2**53 cannot be a rounded one.
inline Amount mul(Amount a, Amount b) { return checked(a.value * b.value, a.is_int && b.is_int); }

// a / b is a float, also for two ints: Python rounds their exact quotient
// once, as IEEE division of two exactly held values does. Division by zero
// raises in Python; that is left to it.
inline Amount true_div(Amount a, Amount b) {
    if (b.value == 0.0) [[unlikely]] left_exact_range();
    return checked(a.value / b.value, false);
}

// round(x, 2): an int stays as it is.
inline Amount round2(Amount a) {
    if (a.is_int) return a;
    return checked(exact::round2(a.value).value(), false);  // in range, so never empty
}

// round(x): an int, ties to even.
inline Amount round0(Amount a) {
    if (a.is_int) return a;
    return checked(exact::round0(a.value).value(), true);
}

inline bool lt(Amount a, Amount b) { return a.value < b.value; }
inline bool le(Amount a, Amount b) { return a.value <= b.value; }
inline bool gt(Amount a, Amount b) { return a.value > b.value; }
inline bool ge(Amount a, Amount b) { return a.value >= b.value; }
inline bool ne(Amount a, Amount b) { return a.value != b.value; }

// An exact int or an exact float within the range; subclasses (bool, numpy
// scalars) and other types have rules of their own and stay objects.
inline std::optional<Amount> from_object(PyObject* obj) {
    if (PyFloat_CheckExact(obj)) {
        const double value = PyFloat_AS_DOUBLE(obj);
        if (!in_exact_range(value)) return std::nullopt;
        return Amount{.value = value, .is_int = false};
    }
    if (!PyLong_CheckExact(obj)) return std::nullopt;
    const std::optional<long long> value = pyx::as_long_long(obj);
    if (!value) return std::nullopt;
    const auto exact = static_cast<double>(*value);  // exact within the range checked next
    if (!in_exact_range(exact)) return std::nullopt;
    return Amount{.value = exact, .is_int = true};
}

inline pyx::Ref to_object(Amount amount) {
    if (!amount.is_int) return pyx::floating(amount.value);
    return pyx::Ref::checked(PyLong_FromDouble(amount.value));  // integral: exact
}

}  // namespace quindle::money
