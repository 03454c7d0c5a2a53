#include "functions.hpp"
#include "../common/args.hpp"

namespace quindle {

const char Quindle_Percentage_doc[] = "Quindle_Percentage($module, base_unit, initial_balance, goal, max_loss, unused, quiet)\n--\n\n(not built yet)";

pyx::Ref Quindle_Percentage(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    static const pyx::Parameters params("Quindle_Percentage", "base_unit", "initial_balance", "goal", "max_loss", "unused", "quiet");
    params.parse(args, nargsf, kwnames);
    PyErr_SetString(PyExc_NotImplementedError, "Quindle_Percentage");
    pyx::throw_error();
}

const char Quindle_Optimal_Base_Unit_doc[] = "Quindle_Optimal_Base_Unit($module, casino, table, currency, initial_balance, goal, max_loss, unused)\n--\n\n(not built yet)";

pyx::Ref Quindle_Optimal_Base_Unit(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    static const pyx::Parameters params("Quindle_Optimal_Base_Unit", "casino", "table", "currency", "initial_balance", "goal", "max_loss", "unused");
    params.parse(args, nargsf, kwnames);
    PyErr_SetString(PyExc_NotImplementedError, "Quindle_Optimal_Base_Unit");
    pyx::throw_error();
}

}  // namespace quindle
