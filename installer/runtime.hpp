// Calls into the host runtime's own modules. Everything is looked up at the
// moment of use, so a host (or a test) that replaces `print`, `open` or an
// `os` function is honoured, as it would be for code written in the host
// language; only the names are made once (names.hpp).
#pragma once

#include "../common/pending_error.hpp"
#include "../common/pyref.hpp"
#include "names.hpp"

namespace installer {

inline pyx::Ref import_module(PyObject* name) {
    return pyx::Ref::checked(PyImport_Import(name));
}

// `module.function(args...)`, positional arguments only.
template <typename... Args>
pyx::Ref call_in(PyObject* module, PyObject* function, Args... args) {
    pyx::Ref callable = pyx::getattr(import_module(module).get(), function);
    return pyx::call(callable.get(), args...);
}

template <typename... Args>
pyx::Ref call_builtin(PyObject* function, Args... args) {
    return call_in(names::builtins_module, function, args...);
}

inline void print_line(PyObject* text) { call_builtin(names::print_function, text); }

// Runs `body`; if it raises, runs `undo` and raises body's error again.
// An error raised by `undo` itself is dropped: the first one is the story.
template <typename Body, typename Undo>
auto undo_on_error(Body&& body, Undo&& undo) -> decltype(body()) {
    try {
        return body();
    } catch (const pyx::PyErrorSet&) {
        pyx::PendingError error;
        try {
            undo();
        } catch (const pyx::PyErrorSet&) {
            PyErr_Clear();
        }
        error.restore();
        throw;
    }
}

}  // namespace installer
