// Money amounts held as C numbers for the simulator's fast path: a Python
// int that fits in 64 bits, or a Python float. Every operation gives exactly
// what the same Python expression gives, or nothing when the answer would
// leave that range; the caller then continues on Python objects.
#pragma once

#include "exact_round.hpp"
#include "../common/pyref.hpp"

#include <cstdint>
#include <limits>
#include <optional>

namespace quindle::money {

class Amount {
public:
    static Amount integer(std::int64_t value) { return Amount(true, value, 0.0); }
    static Amount real(double value) { return Amount(false, 0, value); }

    // An exact int within 64 bits or an exact float; subclasses (bool, numpy
    // scalars) and other types have their own rules and are left to Python.
    static std::optional<Amount> from_object(PyObject* obj) {
        if (PyFloat_CheckExact(obj)) return real(PyFloat_AS_DOUBLE(obj));
        if (!PyLong_CheckExact(obj)) return std::nullopt;
        int overflow = 0;
        const long long value = PyLong_AsLongLongAndOverflow(obj, &overflow);
        if (value == -1 && PyErr_Occurred()) pyx::throw_error();
        if (overflow != 0) return std::nullopt;
        return integer(value);
    }

    pyx::Ref to_object() const { return is_int_ ? pyx::integer(int_) : pyx::floating(real_); }

    bool is_int() const { return is_int_; }
    std::int64_t int_value() const { return int_; }
    double real_value() const { return real_; }

    // The value as Python converts it in mixed arithmetic; only ints that
    // convert exactly, so that no conversion rounding has to be matched.
    std::optional<double> as_real() const {
        if (!is_int_) return real_;
        constexpr std::int64_t exact_limit = std::int64_t{1} << 53;
        if (int_ > exact_limit || int_ < -exact_limit) return std::nullopt;
        return static_cast<double>(int_);
    }

private:
    Amount(bool is_int, std::int64_t i, double d) : is_int_(is_int), int_(i), real_(d) {}
    bool is_int_;
    std::int64_t int_;
    double real_;
};

namespace detail {

constexpr std::int64_t int_max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int_min = std::numeric_limits<std::int64_t>::min();

inline bool both_real(const Amount& a, const Amount& b, double& x, double& y) {
    const std::optional<double> ax = a.as_real();
    const std::optional<double> by = b.as_real();
    if (!ax || !by) return false;
    x = *ax;
    y = *by;
    return true;
}

}  // namespace detail

// a + b
inline std::optional<Amount> add(const Amount& a, const Amount& b) {
    if (a.is_int() && b.is_int()) {
        const std::int64_t x = a.int_value();
        const std::int64_t y = b.int_value();
        if ((y > 0 && x > detail::int_max - y) || (y < 0 && x < detail::int_min - y)) {
            return std::nullopt;
        }
        return Amount::integer(x + y);
    }
    double x = 0.0;
    double y = 0.0;
    if (!detail::both_real(a, b, x, y)) return std::nullopt;
    return Amount::real(x + y);
}

// a - b
inline std::optional<Amount> sub(const Amount& a, const Amount& b) {
    if (a.is_int() && b.is_int()) {
        const std::int64_t x = a.int_value();
        const std::int64_t y = b.int_value();
        if ((y < 0 && x > detail::int_max + y) || (y > 0 && x < detail::int_min + y)) {
            return std::nullopt;
        }
        return Amount::integer(x - y);
    }
    double x = 0.0;
    double y = 0.0;
    if (!detail::both_real(a, b, x, y)) return std::nullopt;
    return Amount::real(x - y);
}

// factor * a, for the plan's small int factors 2 and 3
inline std::optional<Amount> times(int factor, const Amount& a) {
    if (!a.is_int()) return Amount::real(static_cast<double>(factor) * a.real_value());
    const std::int64_t x = a.int_value();
    if (x > detail::int_max / factor || x < detail::int_min / factor) return std::nullopt;
    return Amount::integer(x * factor);
}

// round(a, 2): an int stays as it is.
inline std::optional<Amount> round2(const Amount& a) {
    if (a.is_int()) return a;
    const std::optional<double> rounded = exact::round2(a.real_value());
    if (!rounded) return std::nullopt;
    return Amount::real(*rounded);
}

// round(three_times / 2): a true division, then whole rounding to an int.
inline std::optional<Amount> round_half(const Amount& three_times) {
    // An int beyond 2**53 would be divided with a rounding of its own.
    const std::optional<double> numerator = three_times.as_real();
    if (!numerator) return std::nullopt;
    const std::optional<double> whole = exact::round0(*numerator / 2.0);
    constexpr double exact_limit = 9007199254740992.0;  // 2**53
    if (!whole || *whole > exact_limit || *whole < -exact_limit) return std::nullopt;
    return Amount::integer(static_cast<std::int64_t>(*whole));
}

// Python's exact comparison of numbers: 'less' is a < b, 'at_least' is a >= b.
// NaN compares false either way, as in Python.
inline std::optional<bool> less(const Amount& a, const Amount& b) {
    if (a.is_int() && b.is_int()) return a.int_value() < b.int_value();
    double x = 0.0;
    double y = 0.0;
    if (!detail::both_real(a, b, x, y)) return std::nullopt;
    return x < y;
}

inline std::optional<bool> at_least(const Amount& a, const Amount& b) {
    if (a.is_int() && b.is_int()) return a.int_value() >= b.int_value();
    double x = 0.0;
    double y = 0.0;
    if (!detail::both_real(a, b, x, y)) return std::nullopt;
    return x >= y;
}

inline std::optional<bool> greater(const Amount& a, const Amount& b) { return less(b, a); }

}  // namespace quindle::money
