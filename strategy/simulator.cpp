#include "functions.hpp"
#include "../common/args.hpp"

namespace quindle {

const char Quindle_Simulator_doc[] = "Quindle_Simulator($module, base_unit, initial_balance, goal, max_loss)\n--\n\n(not built yet)";

pyx::Ref Quindle_Simulator(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    static const pyx::Parameters params("Quindle_Simulator", "base_unit", "initial_balance", "goal", "max_loss");
    params.parse(args, nargsf, kwnames);
    PyErr_SetString(PyExc_NotImplementedError, "Quindle_Simulator");
    pyx::throw_error();
}

}  // namespace quindle
