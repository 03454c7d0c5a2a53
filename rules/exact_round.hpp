// round(x, 2) and round(x) on a double, bit for bit as Python computes them,
// without going through text: the simulator rounds the balance on every spin.
#pragma once

#include <cfloat>
#include <cmath>
#include <optional>

// The rounding trick below needs each double operation rounded to double, as
// SSE2 does on x86-64 (x87's wider registers would round twice).
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD != 0 && FLT_EVAL_METHOD != -1
#error "exact rounding needs double operations evaluated in double precision"
#endif

namespace quindle::exact {

// Every double of at least this magnitude is an integer.
inline constexpr double integral_from = 4503599627370496.0;  // 2**52

// nearbyint(q) in the default rounding mode (ties to even), written out:
// MinGW's nearbyint goes through the x87 unit and costs several times more
// on every spin. Adding 2**52 leaves no bits for a fraction, so the sum is
// rounded to an integer, ties to even; taking 2**52 off again is exact.
inline double nearest_integer(double q) {
    const double magnitude = std::fabs(q);
    if (!(magnitude < integral_from)) return q;  // already integral (or not finite)
    return std::copysign((magnitude + integral_from) - integral_from, q);
}

// Below this magnitude x * 100 keeps a fraction, so the decision below is exact;
// above it (and for infinities and NaN) the caller falls back to Python's round.
inline constexpr double round2_limit = 4503599627370496.0 / 100.0;  // 2**52 / 100

// For an integral value below 2**53 in magnitude; its low bit, not fmod (x87 on MinGW).
inline bool is_odd(double integral) { return (static_cast<long long>(integral) & 1) != 0; }

// round(x, 2): the exact binary value rounded to hundredths, ties to even,
// then the double nearest that decimal.
inline std::optional<double> round2(double x) {
    if (!(std::fabs(x) < round2_limit)) return std::nullopt;
    const double y = x * 100.0;
    const double error = std::fma(x, 100.0, -y);  // x * 100 == y + error, exactly
    double r = nearest_integer(y);
    // The exact value y + error lies within one of r; these sums are exact.
    const double above_half = (y - r) - 0.5;
    const double below_half = (y - r) + 0.5;
    if (above_half > -error) {
        r += 1.0;
    } else if (below_half < -error) {
        r -= 1.0;
    } else if (above_half == -error) {  // tie between r and r + 1
        if (is_odd(r)) r += 1.0;
    } else if (below_half == -error) {  // tie between r - 1 and r
        if (is_odd(r)) r -= 1.0;
    }
    const double result = r / 100.0;  // correctly rounded: the double nearest r/100
    return result == 0.0 ? std::copysign(0.0, x) : result;
}

// round(q) as an integral double (ties to even); Python raises for infinities
// and NaN, so those are left to it.
inline std::optional<double> round0(double q) {
    if (!std::isfinite(q)) return std::nullopt;
    return nearest_integer(q);
}

}  // namespace quindle::exact
