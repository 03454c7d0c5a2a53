// Module entry of `Add_strategy_Quindle` (the installation comes later).
#include "../common/boundary.hpp"

namespace installer {
namespace {

void execute_module(PyObject*) {}

PyModuleDef_Slot slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&pyx::exec_boundary<execute_module>)},
    {0, nullptr},
};

PyModuleDef module_def = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "Add_strategy_Quindle",
    .m_doc = nullptr,
    .m_size = 0,
    .m_methods = nullptr,
    .m_slots = slots,
    .m_traverse = nullptr,
    .m_clear = nullptr,
    .m_free = nullptr,
};

}  // namespace
}  // namespace installer

PyMODINIT_FUNC PyInit_Add_strategy_Quindle(void) {
    return PyModuleDef_Init(&installer::module_def);
}
