// The frame of a module that exists once per process: created in the first
// interpreter that asks for it, executed once, and handed back unchanged by
// every later import. Its state lives in statics, so it cannot be shared
// between interpreters; a second interpreter is refused. The error texts are
// word for word those the host's callers already know for these failures.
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
            // importlib sets __spec__, __loader__, __file__ and __package__ from
            // the spec once this returns, before the exec step.
            Ref name = Ref::checked(PyObject_GetAttrString(spec, "name"));
            return Ref::checked(PyModule_NewObject(name.get())).release();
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
    const char* name_;
    std::int64_t owning_interpreter_id_ = -1;
    Immortal executed_;
};

}  // namespace pyx
