// Python's number rules on objects, for code off the hot path: the same
// result as the expression written in Python, whatever the number types.
#pragma once

#include "../common/pyref.hpp"

namespace quindle::num {

inline pyx::Ref add(PyObject* a, PyObject* b) { return pyx::Ref::checked(PyNumber_Add(a, b)); }
inline pyx::Ref sub(PyObject* a, PyObject* b) { return pyx::Ref::checked(PyNumber_Subtract(a, b)); }
inline pyx::Ref mul(PyObject* a, PyObject* b) { return pyx::Ref::checked(PyNumber_Multiply(a, b)); }
inline pyx::Ref true_div(PyObject* a, PyObject* b) {
    return pyx::Ref::checked(PyNumber_TrueDivide(a, b));
}

inline bool lt(PyObject* a, PyObject* b) { return pyx::compare(a, b, Py_LT); }
inline bool le(PyObject* a, PyObject* b) { return pyx::compare(a, b, Py_LE); }
inline bool gt(PyObject* a, PyObject* b) { return pyx::compare(a, b, Py_GT); }
inline bool ge(PyObject* a, PyObject* b) { return pyx::compare(a, b, Py_GE); }

// The builtin `round` (not a module global that a caller may shadow).
inline PyObject* builtin_round() {
    static constinit pyx::Immortal round_function;
    if (!round_function.held()) {
        pyx::Ref builtins = pyx::Ref::checked(PyImport_ImportModule("builtins"));
        round_function.keep(pyx::getattr(builtins.get(), pyx::text("round").get()));
    }
    return round_function;
}

// round(x, 2)
inline pyx::Ref round2(PyObject* x) {
    pyx::Ref two = pyx::integer(2);
    return pyx::call(builtin_round(), x, two.get());
}

// round(x)
inline pyx::Ref round0(PyObject* x) { return pyx::call(builtin_round(), x); }

}  // namespace quindle::num
