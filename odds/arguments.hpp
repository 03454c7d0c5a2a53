// What the engine's functions share at the boundary: amounts read from Python
// objects, the work done without the interpreter lock, its refusals turned
// into ValueErrors, and C++ arrays handed back as bytes buffers.
#pragma once

#include "engine_limits.hpp"
#include "../rules/money.hpp"
#include "../common/pyref.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <type_traits>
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

// Stops a solve: Ctrl+C (or another signal handler) has set a Python error.
struct Interrupted final : std::exception {
    const char* what() const noexcept override { return "interrupted"; }
};

// Runs `work()` without the interpreter lock: it must touch no Python object.
// What it throws is thrown again with the lock held, the engine's refusals as
// ValueErrors naming `what`. A work that takes a checkpoint may call it as
// often as it likes: at most every 20 ms it takes the lock back to run the
// signal handlers, and throws when one raised.
template <typename Work>
auto without_interpreter_lock(const char* what, Work work) {
    try {
        // Py_BEGIN/END_ALLOW_THREADS, kept balanced when `work` throws.
        struct Released {
            PyThreadState* saved = PyEval_SaveThread();
            ~Released() { PyEval_RestoreThread(saved); }
        } released;
        if constexpr (std::is_invocable_v<Work, const std::function<void()>&>) {
            auto last = std::chrono::steady_clock::now();
            const std::function<void()> checkpoint = [&released, &last] {
                const auto now = std::chrono::steady_clock::now();
                if (now - last < std::chrono::milliseconds(20)) return;
                last = now;
                PyEval_RestoreThread(released.saved);
                const int status = PyErr_CheckSignals();
                released.saved = PyEval_SaveThread();
                if (status < 0) throw Interrupted{};
            };
            return work(checkpoint);
        } else {
            return work();
        }
    } catch (const Interrupted&) {
        throw pyx::PyErrorSet{};
    } catch (const TooManyStates&) {
        pyx::raise(PyExc_ValueError,
                   "%s has more than %llu states, the engine's cap; try larger stakes or "
                   "smaller limits",
                   what, static_cast<unsigned long long>(state_cap));
    } catch (const TooMuchWork&) {
        pyx::raise(PyExc_ValueError,
                   "%s takes more than %llu billion steps of work to solve, the engine's cap; "
                   "try larger stakes or chips, a flatter progression or smaller limits",
                   what, static_cast<unsigned long long>(solve_work_cap / 1e9));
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
