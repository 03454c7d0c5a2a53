// What the engine's functions share at the boundary: amounts read from Python
// objects, the work done without the interpreter lock, its refusals turned
// into ValueErrors, and C++ arrays handed back as bytes buffers.
#pragma once

#include "engine_limits.hpp"
#include "../rules/money.hpp"
#include "../common/pyref.hpp"

#include <cstddef>
#include <utility>
#include <vector>

namespace quindle::odds {

// An int or a float (exactly those types: the engine knows their rules), in
// the range where the engine computes exactly.
inline money::Amount amount(const char* function, const char* name, PyObject* value) {
    if (!PyLong_CheckExact(value) && !PyFloat_CheckExact(value)) {
        pyx::raise(PyExc_TypeError, "%s() argument '%s' must be an int or a float, not %.200s",
                   function, name, Py_TYPE(value)->tp_name);
    }
    const auto exact = money::from_object(value);
    if (!exact) {
        pyx::raise(PyExc_ValueError,
                   "%s() argument '%s' is %R; the engine computes exactly only with amounts "
                   "below 2**52 / 100 in magnitude",
                   function, name, value);
    }
    return *exact;
}

inline void refuse_not_positive(const char* function, const char* name, PyObject* value,
                                money::Amount amount) {
    if (amount.value > 0.0) return;
    pyx::raise(PyExc_ValueError, "%s() argument '%s' must be greater than 0, not %R", function,
               name, value);
}

// Runs `work()` without the interpreter lock: it must touch no Python object.
// What it throws is thrown again with the lock held, the engine's refusals as
// ValueErrors naming `what`.
template <typename Work>
auto without_interpreter_lock(const char* what, Work work) {
    try {
        // Py_BEGIN/END_ALLOW_THREADS, kept balanced when `work` throws.
        struct Released {
            PyThreadState* saved = PyEval_SaveThread();
            ~Released() { PyEval_RestoreThread(saved); }
        } released;
        return work();
    } catch (const TooManyStates&) {
        pyx::raise(PyExc_ValueError,
                   "%s has more than %llu states, the engine's cap; try larger stakes or "
                   "smaller limits",
                   what, static_cast<unsigned long long>(state_cap));
    } catch (const TooManyStakeChoices&) {
        pyx::raise(PyExc_ValueError,
                   "%s has more than %llu choices of a stake over its balances, the engine's "
                   "cap; try larger chips, a lower table limit or smaller limits",
                   what, static_cast<unsigned long long>(stake_choice_cap));
    } catch (const money::LeftExactRange&) {
        pyx::raise(PyExc_ValueError,
                   "%s reaches amounts beyond 2**52 / 100 in magnitude, where the engine no "
                   "longer computes exactly",
                   what);
    } catch (const WinCycle&) {
        pyx::raise(PyExc_ValueError,
                   "%s: a run of wins leads back to a balance it left, with the same stake and "
                   "best balance; the engine solves only plans without such cycles",
                   what);
    }
}

template <typename T>
pyx::Ref bytes_of(const std::vector<T>& values) {
    return pyx::Ref::checked(PyBytes_FromStringAndSize(
        reinterpret_cast<const char*>(values.data()),
        static_cast<Py_ssize_t>(values.size() * sizeof(T))));
}

inline void set_item(PyObject* dict, const char* key, const pyx::Ref& value) {
    pyx::check(PyDict_SetItemString(dict, key, value.get()));
}

inline pyx::Ref unsigned_integer(unsigned long long value) {
    return pyx::Ref::checked(PyLong_FromUnsignedLongLong(value));
}

}  // namespace quindle::odds
