// Access to the module's globals and the host's operations. Everything is
// looked up at the moment of use, so a caller may replace any global (or an
// operation on a host module) between two calls, or during a call.
#pragma once

#include "../common/boundary.hpp"
#include "../common/pyref.hpp"
#include "names.hpp"

namespace quindle {

// A module global as Python code in the module would see it: the module's
// own dictionary first, then the builtins; NameError when neither has it.
pyx::Ref global(PyObject* module, PyObject* name);

// `Velmora.<operation>(args...)`, positional arguments only.
template <typename... Args>
pyx::Ref velmora(PyObject* module, PyObject* operation, Args... args) {
    pyx::Ref host = global(module, names::Velmora);
    pyx::Ref function = pyx::getattr(host.get(), operation);
    return pyx::call(function.get(), args...);
}

// `<global>(args...)` for a function bound in the module (or a builtin).
template <typename... Args>
pyx::Ref call_global(PyObject* module, PyObject* name, Args... args) {
    pyx::Ref function = global(module, name);
    return pyx::call(function.get(), args...);
}

// True when `function` is still this module's own `Impl`, so a caller may do
// its work directly instead of calling through Python, with the same result.
template <pyx::FastFunction Impl>
bool is_own_function(PyObject* module, PyObject* function) {
    if (!PyCFunction_Check(function) || PyCFunction_GET_SELF(function) != module) return false;
    const auto own =
        reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(&pyx::boundary<Impl>));
    return PyCFunction_GET_FUNCTION(function) == own;
}

// `time.sleep(seconds)` through the module's `time` global.
void sleep(PyObject* module, double seconds);

// `time.time()` through the module's `time` global.
pyx::Ref wall_clock(PyObject* module);

}  // namespace quindle
