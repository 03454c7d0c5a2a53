#include "functions.hpp"
#include "../common/args.hpp"

namespace quindle {

const char Quindle_Strategy_doc[] = "Quindle_Strategy($module, casino, table, currency, base_unit, initial_balance, goal, max_loss, number, to_addr, version, liveStats)\n--\n\n(not built yet)";

pyx::Ref Quindle_Strategy(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    static const pyx::Parameters params("Quindle_Strategy", "casino", "table", "currency", "base_unit", "initial_balance", "goal", "max_loss", "number", "to_addr", "version", "liveStats");
    params.parse(args, nargsf, kwnames);
    PyErr_SetString(PyExc_NotImplementedError, "Quindle_Strategy");
    pyx::throw_error();
}

}  // namespace quindle
