// The step a long loop of C code takes now and then so that it behaves as a
// Python loop would: Ctrl+C ends it, and the interpreter's other threads get
// their turns with the interpreter lock.
//
// The turns come from the interpreter itself: the step calls an empty Python
// function. A thread that wants the lock waits one switch interval
// (sys.getswitchinterval()) and, if the lock has not changed hands by then,
// asks for it; the eval loop grants that request at the next function entry
// and waits until the asking thread has the lock. C code never looks at the
// request, so between two such calls the lock stays with us. The waiting
// thread thus runs within about a switch interval, as it does beside Python
// code, on every platform and whatever the host sets the interval to. The
// same pass runs pending calls and raises an exception that another thread set
// for this one (PyThreadState_SetAsyncExc), as Python code would.
//
// Not a release and retake of the lock (PyEval_SaveThread, then
// PyEval_RestoreThread): the release wakes the waiter before its interval has
// run out, the lock is ours again by the time it looks, and it starts a new
// full wait without having asked, so releases more often than the interval
// starve it. Nor a release with a pause for the woken waiter to take the lock:
// the pause is paid at every release and the waiter is not always quick enough
// (it mostly missed a 20 us pause on an idle Linux machine), and spacing such
// releases out by time depends on how long the waiter's timed wait really
// lasts, which Windows rounds up to its timer tick.
//
// A profiler or a tracing debugger sees the empty function's calls.
#pragma once

#include "pyref.hpp"

#include <utility>

namespace pyx {
namespace detail {

// Made on first use and kept for the life of the process (the modules serve
// one interpreter).
inline PyObject* empty_python_function() {
    static constinit Immortal function;
    if (function.held()) return function.get();
    Ref code = Ref::checked(Py_CompileString("def let_other_threads_run():\n    pass\n",
                                             "<checkpoint>", Py_file_input));
    Ref globals = Ref::checked(PyDict_New());
    Ref::checked(PyEval_EvalCode(code.get(), globals.get(), globals.get()));
    Ref made = Ref::checked(PyMapping_GetItemString(globals.get(), "let_other_threads_run"));
    // Running the definition may have let another thread make one first.
    if (!function.held()) function.keep(std::move(made));
    return function.get();
}

}  // namespace detail

// Raises what a pending Ctrl+C (or another signal handler) raises, and gives
// any thread that has waited a switch interval for the lock its turn.
inline void checkpoint() {
    check_signals();
    Ref::checked(PyObject_CallNoArgs(detail::empty_python_function()));
}

}  // namespace pyx
