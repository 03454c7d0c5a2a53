// Calls into the host runtime's own modules. Everything is looked up at the
// moment of use, so a host (or a test) that replaces `print`, `open` or an
// `os` function is honoured, as it would be for code written in the host language.
#pragma once

#include "../common/pending_error.hpp"
#include "../common/pyref.hpp"

namespace installer {

inline pyx::Ref import_module(const char* name) {
    return pyx::Ref::checked(PyImport_ImportModule(name));
}

// Interned, so the runtime's attribute cache keeps one name object per
// attribute, not a fresh string per call.
inline pyx::Ref attribute(PyObject* object, const char* name) {
    pyx::Ref key = pyx::Ref::checked(PyUnicode_InternFromString(name));
    return pyx::getattr(object, key.get());
}

// `module.name(args...)`, positional arguments only.
template <typename... Args>
pyx::Ref call_in(const char* module, const char* name, Args... args) {
    pyx::Ref function = attribute(import_module(module).get(), name);
    return pyx::call(function.get(), args...);
}

template <typename... Args>
pyx::Ref call_builtin(const char* name, Args... args) {
    return call_in("builtins", name, args...);
}

inline void print_line(PyObject* text) { call_builtin("print", text); }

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
