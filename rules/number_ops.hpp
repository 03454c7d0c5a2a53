// One set of arithmetic names over both kinds of number the plans are played
// on, so that each money rule is written once as a template: money::Amount
// (exact doubles, Python's int and float rules) and pyx::Ref (Python's own
// operators, whatever number types the host passes).
#pragma once

#include "money.hpp"
#include "pynumber.hpp"
#include "../common/pyref.hpp"

namespace quindle::ops {

using money::add;
using money::ge;
using money::gt;
using money::le;
using money::lt;
using money::mul;
using money::ne;
using money::round0;
using money::round2;
using money::sub;
using money::true_div;

inline pyx::Ref add(const pyx::Ref& a, const pyx::Ref& b) { return num::add(a.get(), b.get()); }
inline pyx::Ref sub(const pyx::Ref& a, const pyx::Ref& b) { return num::sub(a.get(), b.get()); }
inline pyx::Ref mul(const pyx::Ref& a, const pyx::Ref& b) { return num::mul(a.get(), b.get()); }
inline pyx::Ref true_div(const pyx::Ref& a, const pyx::Ref& b) {
    return num::true_div(a.get(), b.get());
}
inline pyx::Ref round2(const pyx::Ref& x) { return num::round2(x.get()); }
inline pyx::Ref round0(const pyx::Ref& x) { return num::round0(x.get()); }

inline bool lt(const pyx::Ref& a, const pyx::Ref& b) { return num::lt(a.get(), b.get()); }
inline bool le(const pyx::Ref& a, const pyx::Ref& b) { return num::le(a.get(), b.get()); }
inline bool gt(const pyx::Ref& a, const pyx::Ref& b) { return num::gt(a.get(), b.get()); }
inline bool ge(const pyx::Ref& a, const pyx::Ref& b) { return num::ge(a.get(), b.get()); }
// As `!=` in Python: an object is not unequal to itself.
inline bool ne(const pyx::Ref& a, const pyx::Ref& b) { return pyx::compare(a.get(), b.get(), Py_NE); }

// A small int literal of the formulas (the 2 and 3 of the plans).
template <typename Number>
Number whole(long long value);

template <>
inline money::Amount whole<money::Amount>(long long value) {
    return money::whole(value);
}

template <>
inline pyx::Ref whole<pyx::Ref>(long long value) {
    return pyx::integer(value);
}

}  // namespace quindle::ops
