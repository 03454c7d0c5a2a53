// The one place where C++ errors become Python errors.
#pragma once

#include "pyref.hpp"

#include <exception>
#include <new>

namespace pyx {

// Sets the Python error that the exception being handled stands for. Call it
// only from a catch block; every C boundary of both modules goes through it.
inline void set_error_from_exception() noexcept {
    try {
        throw;
    } catch (const PyErrorSet&) {
        if (!PyErr_Occurred()) {
            PyErr_SetString(PyExc_SystemError, "error raised without an exception set");
        }
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_SystemError, e.what());
    } catch (...) {
        PyErr_SetString(PyExc_SystemError, "unknown C++ exception");
    }
}

// The signature every module function implements: borrowed module object and
// FASTCALL arguments in, an owning reference out; errors are thrown.
using FastFunction = Ref (*)(PyObject* module, PyObject* const* args, Py_ssize_t nargsf,
                             PyObject* kwnames);

template <FastFunction Impl>
PyObject* boundary(PyObject* module, PyObject* const* args, Py_ssize_t nargsf,
                   PyObject* kwnames) noexcept {
    try {
        return Impl(module, args, nargsf, kwnames).release();
    } catch (...) {
        set_error_from_exception();
        return nullptr;
    }
}

// Same for the module's exec slot.
template <void (*Impl)(PyObject* module)>
int exec_boundary(PyObject* module) noexcept {
    try {
        Impl(module);
        return 0;
    } catch (...) {
        set_error_from_exception();
        return -1;
    }
}

}  // namespace pyx

// Method-table entry for a FASTCALL|KEYWORDS function implemented as `impl`.
#define PYX_METHOD(name, impl, doc)                                                  \
    {                                                                                \
        name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(        \
                  &::pyx::boundary<impl>)),                                          \
            METH_FASTCALL | METH_KEYWORDS, doc                                       \
    }
