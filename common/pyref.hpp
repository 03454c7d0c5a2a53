// A small RAII layer over the CPython C API.
//
// Ref owns exactly one strong reference; Immortal holds one for the rest of
// the process; a plain PyObject* is always borrowed.
// A Ref is made only through a named factory, so the reader can see whether a
// reference is stolen (consuming), added (owning) or comes from a call that
// may fail (checked). Errors travel as PyErrorSet: it means "a Python
// exception is set" and is caught once, at the C boundary (see boundary.hpp).
#pragma once

#ifndef PY_SSIZE_T_CLEAN
#define PY_SSIZE_T_CLEAN
#endif
#include <Python.h>

#include <cassert>
#include <cstdarg>
#include <exception>
#include <optional>
#include <utility>

namespace pyx {

struct PyErrorSet final : std::exception {
    // Thrown only once the Python exception it stands for is set.
    PyErrorSet() noexcept { assert(PyErr_Occurred() != nullptr); }
    const char* what() const noexcept override { return "a Python exception is set"; }
};

// After a C API call that failed, and so set the exception.
[[noreturn]] inline void throw_error() { throw PyErrorSet{}; }

// Raises `type` with a PyUnicode_FromFormat message (%R, %U, %zd, ...).
[[noreturn]] inline void raise(PyObject* type, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    PyErr_FormatV(type, format, arguments);
    va_end(arguments);
    throw PyErrorSet{};
}

// Throws when a C API call reported failure through a negative int.
inline int check(int status) {
    if (status < 0) throw_error();
    return status;
}

// An int (or an object with __index__) as a long long. A value that does not
// fit is an answer, not an error: nullopt, and the caller says what it means.
// Anything that is no integer raises TypeError.
inline std::optional<long long> as_long_long(PyObject* integer) {
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(integer, &overflow);
    if (overflow != 0) return std::nullopt;
    if (value == -1 && PyErr_Occurred()) throw_error();
    return value;
}

class Ref {
public:
    Ref() noexcept = default;

    // Takes over a reference the caller already owns (may be null).
    static Ref consuming(PyObject* p) noexcept { return Ref(p); }
    // Adds a reference of its own to a borrowed pointer (may be null).
    static Ref owning(PyObject* p) noexcept {
        Py_XINCREF(p);
        return Ref(p);
    }
    // A new reference from a C API call; null means the call failed.
    static Ref checked(PyObject* p) {
        if (p == nullptr) throw_error();
        return Ref(p);
    }

    Ref(const Ref& other) noexcept : p_(other.p_) { Py_XINCREF(p_); }
    Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    Ref& operator=(Ref other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~Ref() { Py_XDECREF(p_); }

    PyObject* get() const noexcept { return p_; }
    // Hands the reference to the caller (e.g. as a C API return value).
    [[nodiscard]] PyObject* release() noexcept { return std::exchange(p_, nullptr); }
    explicit operator bool() const noexcept { return p_ != nullptr; }

private:
    explicit Ref(PyObject* p) noexcept : p_(p) {}
    PyObject* p_ = nullptr;
};

// A strong reference kept for the rest of the process (an interned name, a
// module that is never unloaded, a builtin looked up once): taken once and
// never given back, so no destructor runs at exit, when the interpreter may
// be gone. It lends only borrowed pointers, hence the implicit conversion.
class Immortal {
public:
    constexpr Immortal() noexcept = default;
    Immortal(const Immortal&) = delete;
    Immortal& operator=(const Immortal&) = delete;

    // Keeps `reference` for good; only while nothing is held yet.
    void keep(Ref reference) noexcept {
        assert(p_ == nullptr);
        p_ = reference.release();
    }
    bool held() const noexcept { return p_ != nullptr; }

    PyObject* get() const noexcept { return p_; }
    operator PyObject*() const noexcept { return p_; }

private:
    PyObject* p_ = nullptr;
};

// ---- small checked wrappers --------------------------------------------

inline Ref none() { return Ref::owning(Py_None); }
inline Ref boolean(bool value) { return Ref::owning(value ? Py_True : Py_False); }
inline Ref integer(long long value) { return Ref::checked(PyLong_FromLongLong(value)); }
inline Ref floating(double value) { return Ref::checked(PyFloat_FromDouble(value)); }
inline Ref text(const char* utf8) { return Ref::checked(PyUnicode_FromString(utf8)); }

inline Ref getattr(PyObject* obj, PyObject* name) {
    return Ref::checked(PyObject_GetAttr(obj, name));
}

inline bool is_true(PyObject* obj) { return check(PyObject_IsTrue(obj)) != 0; }

inline bool compare(PyObject* a, PyObject* b, int op) {
    return check(PyObject_RichCompareBool(a, b, op)) != 0;
}
// PyObject_RichCompareBool short-cuts identity to "equal", as `in` does;
// an explicit == in Python code does not, so this one asks __eq__ every time.
inline bool equals(PyObject* a, PyObject* b) {
    Ref r = Ref::checked(PyObject_RichCompare(a, b, Py_EQ));
    return is_true(r.get());
}

inline Ref item(PyObject* seq, Py_ssize_t index) {
    Ref idx = integer(index);
    return Ref::checked(PyObject_GetItem(seq, idx.get()));
}

// Calls `callable(args...)` with positional arguments only.
template <typename... Args>
Ref call(PyObject* callable, Args... args) {
    PyObject* argv[] = {nullptr, args...};
    return Ref::checked(PyObject_Vectorcall(callable, argv + 1,
                                            sizeof...(Args) | PY_VECTORCALL_ARGUMENTS_OFFSET,
                                            nullptr));
}

// Calls `obj.<name>(args...)` with positional arguments only.
template <typename... Args>
Ref call_method(PyObject* obj, PyObject* name, Args... args) {
    PyObject* argv[] = {obj, args...};
    return Ref::checked(PyObject_VectorcallMethod(
        name, argv, (1 + sizeof...(Args)) | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}

// Long loops call this so that Ctrl+C ends them.
inline void check_signals() { check(PyErr_CheckSignals()); }

inline Ref new_list(Py_ssize_t size = 0) { return Ref::checked(PyList_New(size)); }

inline void append(PyObject* list, PyObject* value) { check(PyList_Append(list, value)); }

// Fills a new tuple from owning references.
template <typename... Refs>
Ref tuple(Refs&&... items) {
    Ref t = Ref::checked(PyTuple_New(sizeof...(Refs)));
    Py_ssize_t i = 0;
    (PyTuple_SET_ITEM(t.get(), i++, Ref(std::forward<Refs>(items)).release()), ...);
    return t;
}

}  // namespace pyx
