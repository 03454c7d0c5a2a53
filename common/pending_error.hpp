// Holding a raised Python exception aside while other C API calls run, to
// look at it, and to raise it again or let it go.
#pragma once

#include "pyref.hpp"

namespace pyx {

class PendingError {
public:
    // Takes over the exception currently set; the error indicator is cleared.
    PendingError() noexcept {
#if PY_VERSION_HEX >= 0x030C0000
        value_ = Ref::consuming(PyErr_GetRaisedException());
#else
        PyObject* type = nullptr;
        PyObject* value = nullptr;
        PyObject* traceback = nullptr;
        PyErr_Fetch(&type, &value, &traceback);
        PyErr_NormalizeException(&type, &value, &traceback);
        if (value != nullptr && traceback != nullptr) PyException_SetTraceback(value, traceback);
        type_ = Ref::consuming(type);
        value_ = Ref::consuming(value);
        traceback_ = Ref::consuming(traceback);
#endif
    }
    PendingError(const PendingError&) = delete;
    PendingError& operator=(const PendingError&) = delete;

    // True when the held exception is an instance of `type` (a class or a tuple of them).
    bool matches(PyObject* type) const noexcept {
        return value_ && PyErr_GivenExceptionMatches(value_.get(), type) != 0;
    }

    // The held exception instance (borrowed), or null.
    PyObject* value() const noexcept { return value_.get(); }

    // Sets the held exception again; afterwards this object holds nothing.
    void restore() noexcept {
#if PY_VERSION_HEX >= 0x030C0000
        PyErr_SetRaisedException(value_.release());
#else
        PyErr_Restore(type_.release(), value_.release(), traceback_.release());
#endif
    }

private:
#if PY_VERSION_HEX < 0x030C0000
    Ref type_;
    Ref traceback_;
#endif
    Ref value_;
};

}  // namespace pyx
