// The frame of a module that exists once per process: created in the first
// interpreter that asks for it, executed once, and handed back unchanged by
// every later import. Its state lives in statics, so it cannot be shared
// between interpreters; a second interpreter is refused.
#pragma once

#include "boundary.hpp"
#include "pyref.hpp"

#include <cstdint>

namespace pyx {

class OnceModule {
public:
    explicit constexpr OnceModule(const char* name) noexcept : name_(name) {}

    // The create slot's work: the cached module, or a new one from the spec.
    PyObject* create(PyObject* spec) noexcept {
        try {
            const std::int64_t current_id = PyInterpreterState_GetID(PyInterpreterState_Get());
            if (current_id == -1) throw_error();
            if (owning_interpreter_id_ == -1) {
                owning_interpreter_id_ = current_id;
            } else if (current_id != owning_interpreter_id_) {
                raise(PyExc_ImportError,
                      "Interpreter change detected - this module can only be loaded into one "
                      "interpreter per process.");
            }
            if (executed_.held()) return Py_NewRef(executed_.get());
            Ref name = Ref::checked(PyObject_GetAttrString(spec, "name"));
            Ref module = Ref::checked(PyModule_NewObject(name.get()));
            copy_spec_attribute(spec, module.get(), "loader", "__loader__", true);
            copy_spec_attribute(spec, module.get(), "origin", "__file__", true);
            copy_spec_attribute(spec, module.get(), "parent", "__package__", true);
            copy_spec_attribute(spec, module.get(), "submodule_search_locations", "__path__",
                                false);
            return module.release();
        } catch (...) {
            set_error_from_exception();
            return nullptr;
        }
    }

    // At the start of the exec step: true when this very module has already
    // been executed (nothing to do); RuntimeError for any other module object.
    bool already_executed(PyObject* module) const {
        if (!executed_.held()) return false;
        if (executed_.get() == module) return true;
        raise(PyExc_RuntimeError,
              "Module '%s' has already been imported. Re-initialisation is not supported.",
              name_);
    }

    // At the end of a successful exec step only, so a failed import can be retried.
    void mark_executed(PyObject* module) noexcept { executed_.keep(Ref::owning(module)); }

private:
    static void copy_spec_attribute(PyObject* spec, PyObject* module, const char* from,
                                    const char* to, bool allow_none) {
        PyObject* value = PyObject_GetAttrString(spec, from);
        if (value == nullptr) {
            if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw_error();
            PyErr_Clear();
            return;
        }
        Ref owned = Ref::consuming(value);
        if (value == Py_None && !allow_none) return;
        check(PyObject_SetAttrString(module, to, value));
    }

    const char* name_;
    std::int64_t owning_interpreter_id_ = -1;
    Immortal executed_;
};

}  // namespace pyx
