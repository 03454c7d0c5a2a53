// The engine's work done without the interpreter lock, and what it throws
// turned into Python errors once the lock is held again: its refusals (the
// caps of engine_limits.hpp, amounts out of the exact range) as ValueErrors.
#pragma once

#include "engine_limits.hpp"
#include "lock_retake.hpp"
#include "../common/pyref.hpp"
#include "../rules/money.hpp"

#include <exception>
#include <type_traits>

namespace quindle::odds {

// Stops the work: a signal handler (Ctrl+C) raised while the lock was retaken.
struct Interrupted final : std::exception {
    const char* what() const noexcept override { return "interrupted"; }
};

// Runs `work()` without the interpreter lock: it must touch no Python object.
// A work that takes a LockRetakeEvery20ms may call it as often as it likes.
// What it throws is thrown again with the lock held, the engine's refusals as
// ValueErrors naming `what` ("the live plan").
template <typename Work>
auto without_interpreter_lock(const char* what, Work work) {
    try {
        // Py_BEGIN/END_ALLOW_THREADS, kept balanced when `work` throws.
        struct Released {
            PyThreadState* saved = PyEval_SaveThread();
            ~Released() { PyEval_RestoreThread(saved); }
        } released;
        if constexpr (std::is_invocable_v<Work, LockRetakeEvery20ms&>) {
            LockRetakeEvery20ms retake_lock_if_due([&released] {
                PyEval_RestoreThread(released.saved);
                const int status = PyErr_CheckSignals();
                released.saved = PyEval_SaveThread();
                if (status < 0) throw Interrupted{};
            });
            return work(retake_lock_if_due);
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

}  // namespace quindle::odds
