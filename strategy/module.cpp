// Module entry of `Quindle`: multi-phase initialisation with a create step
// that keeps the module to one interpreter and one object per process, and an
// exec step that imports the host modules and binds the functions.
#include "functions.hpp"
#include "names.hpp"

#include <cstdint>

namespace quindle {
namespace {

// The first interpreter that created the module; any other is refused.
std::int64_t main_interpreter_id = -1;
// Set only once the exec step has succeeded, so a failed import can be retried.
PyObject* executed_module = nullptr;

void copy_spec_attribute(PyObject* spec, PyObject* module, const char* from, const char* to,
                         bool allow_none) {
    PyObject* value = PyObject_GetAttrString(spec, from);
    if (value == nullptr) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) pyx::throw_error();
        PyErr_Clear();
        return;
    }
    pyx::Ref owned = pyx::Ref::consuming(value);
    if (value == Py_None && !allow_none) return;
    pyx::check(PyObject_SetAttrString(module, to, value));
}

PyObject* create_module(PyObject* spec, PyModuleDef*) noexcept {
    const std::int64_t current_id = PyInterpreterState_GetID(PyInterpreterState_Get());
    if (current_id == -1) return nullptr;
    if (main_interpreter_id == -1) {
        main_interpreter_id = current_id;
    } else if (current_id != main_interpreter_id) {
        PyErr_SetString(PyExc_ImportError,
                        "Interpreter change detected - this module can only be loaded into "
                        "one interpreter per process.");
        return nullptr;
    }
    if (executed_module != nullptr) return Py_NewRef(executed_module);
    try {
        pyx::Ref name = pyx::Ref::checked(PyObject_GetAttrString(spec, "name"));
        pyx::Ref module = pyx::Ref::checked(PyModule_NewObject(name.get()));
        copy_spec_attribute(spec, module.get(), "loader", "__loader__", true);
        copy_spec_attribute(spec, module.get(), "origin", "__file__", true);
        copy_spec_attribute(spec, module.get(), "parent", "__package__", true);
        copy_spec_attribute(spec, module.get(), "submodule_search_locations", "__path__", false);
        return module.release();
    } catch (const pyx::PyErrorSet&) {
        return nullptr;
    }
}

PyMethodDef functions[] = {
    PYX_METHOD("read_data_from_file", read_data_from_file, read_data_from_file_doc),
    PYX_METHOD("process_data", process_data, process_data_doc),
    PYX_METHOD("get_corresponding_n", get_corresponding_n, get_corresponding_n_doc),
    PYX_METHOD("scan_n_numbers", scan_n_numbers, scan_n_numbers_doc),
    PYX_METHOD("Quindle_Strategy", Quindle_Strategy, Quindle_Strategy_doc),
    PYX_METHOD("Quindle_Simulator", Quindle_Simulator, Quindle_Simulator_doc),
    PYX_METHOD("Quindle_Percentage", Quindle_Percentage, Quindle_Percentage_doc),
    PYX_METHOD("Quindle_Optimal_Base_Unit", Quindle_Optimal_Base_Unit,
               Quindle_Optimal_Base_Unit_doc),
    {nullptr, nullptr, 0, nullptr},
};

void bind_import(PyObject* module, const char* as, const char* module_name,
                 const char* attribute = nullptr) {
    pyx::Ref imported = pyx::Ref::checked(PyImport_ImportModule(module_name));
    if (attribute != nullptr) {
        imported = pyx::Ref::checked(PyObject_GetAttrString(imported.get(), attribute));
    }
    pyx::check(PyModule_AddObjectRef(module, as, imported.get()));
}

void warn_on_version_mismatch() {
    const int runtime_major = static_cast<int>((Py_Version >> 24) & 0xFF);
    const int runtime_minor = static_cast<int>((Py_Version >> 16) & 0xFF);
    if (runtime_major == PY_MAJOR_VERSION && runtime_minor == PY_MINOR_VERSION) return;
    pyx::check(PyErr_WarnFormat(PyExc_RuntimeWarning, 1,
                                "compile time Python version %d.%d of module '%.100s' %s "
                                "runtime version %d.%d",
                                PY_MAJOR_VERSION, PY_MINOR_VERSION, "Quindle", "does not match",
                                runtime_major, runtime_minor));
}

void execute_module(PyObject* module) {
    if (executed_module != nullptr) {
        if (executed_module == module) return;
        PyErr_SetString(PyExc_RuntimeError,
                        "Module 'Quindle' has already been imported. Re-initialisation is not "
                        "supported.");
        pyx::throw_error();
    }
    warn_on_version_mismatch();
    names::intern_all();
    bind_import(module, "Velmora", "Velmora");
    bind_import(module, "np", "numpy");
    bind_import(module, "time", "time");
    bind_import(module, "Plotvane", "Plotvane");
    bind_import(module, "datetime", "datetime", "datetime");
    bind_import(module, "os", "os");
    bind_import(module, "json", "json");
    bind_import(module, "Oddsmill", "Oddsmill");
    pyx::check(PyModule_AddFunctions(module, functions));
    executed_module = Py_NewRef(module);
}

PyModuleDef_Slot slots[] = {
    {Py_mod_create, reinterpret_cast<void*>(&create_module)},
    {Py_mod_exec, reinterpret_cast<void*>(&pyx::exec_boundary<execute_module>)},
    {0, nullptr},
};

PyModuleDef module_def = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "Quindle",
    .m_doc = "Roulette betting strategy: live play, simulator and analysis.",
    .m_size = 0,
    .m_methods = nullptr,  // bound by the exec step, after the imports
    .m_slots = slots,
    .m_traverse = nullptr,
    .m_clear = nullptr,
    .m_free = nullptr,
};

}  // namespace
}  // namespace quindle

PyMODINIT_FUNC PyInit_Quindle(void) { return PyModuleDef_Init(&quindle::module_def); }
