/*
 * Resolves names afresh on each call, and builds sleep and wall_clock on that lookup, so both
 * follow whatever the module's time global is at that moment.
 */
#include "module_globals.hpp"

namespace quindle {

pyx::Ref global(PyObject* module, PyObject* name) {
    PyObject* dict = PyModule_GetDict(module);  // borrowed
    if (dict == nullptr) pyx::throw_error();
    PyObject* value = PyDict_GetItemWithError(dict, name);  // borrowed
    if (value == nullptr) {
        // Null without an error means the key is absent; a failed lookup must not end up as a
        // NameError.
        if (PyErr_Occurred()) pyx::throw_error();
        PyObject* builtins = PyEval_GetBuiltins();  // borrowed
        if (builtins != nullptr) {
            value = PyDict_GetItemWithError(builtins, name);
            if (value == nullptr && PyErr_Occurred()) pyx::throw_error();
        }
    }
    if (value == nullptr) pyx::raise(PyExc_NameError, "name '%U' is not defined", name);
    // Takes its own reference, so the value outlives a rebinding of the global.
    return pyx::Ref::owning(value);
}

void sleep(PyObject* module, double seconds) {
    pyx::Ref time_module = global(module, names::time);
    pyx::Ref sleep_function = pyx::getattr(time_module.get(), names::sleep);
    pyx::Ref delay = pyx::floating(seconds);
    pyx::call(sleep_function.get(), delay.get());
}

pyx::Ref wall_clock(PyObject* module) {
    pyx::Ref time_module = global(module, names::time);
    return pyx::call_method(time_module.get(), names::time);
}

}  // namespace quindle
