// Module entry of `Quindle`: multi-phase initialisation with a create step
// that keeps the module to one interpreter and one object per process, and an
// exec step that imports the host modules and binds the functions.
#include "functions.hpp"
#include "names.hpp"
#include "../common/once_module.hpp"

namespace quindle {
namespace {

pyx::OnceModule frame("Quindle");

PyObject* create_module(PyObject* spec, PyModuleDef*) noexcept { return frame.create(spec); }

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

// The warning's text is word for word the one the host's logs already know.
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
    if (frame.already_executed(module)) return;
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
    frame.mark_executed(module);
}

PyModuleDef_Slot slots[] = {
    // One module object per process, made in the first interpreter that asks.
    {Py_mod_create, reinterpret_cast<void*>(&create_module)},
    // Runs once: a re-import or reload hands back the module as it is.
    {Py_mod_exec, reinterpret_cast<void*>(&pyx::exec_boundary<execute_module>)},
    {0, nullptr},
};

PyModuleDef module_def = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "Quindle",
    .m_doc = "Roulette betting strategy: live play, simulator and analysis.",
    .m_size = 0,  // no per-module state: what it keeps lives for the process
    .m_methods = nullptr,  // bound by the exec step, after the imports
    .m_slots = slots,
    .m_traverse = nullptr,  // no state, so nothing for the garbage collector
    .m_clear = nullptr,
    .m_free = nullptr,
};

}  // namespace
}  // namespace quindle

PyMODINIT_FUNC PyInit_Quindle(void) { return PyModuleDef_Init(&quindle::module_def); }
