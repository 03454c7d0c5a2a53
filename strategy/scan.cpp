#include "functions.hpp"
#include "../common/args.hpp"

namespace quindle {

const char scan_n_numbers_doc[] = "scan_n_numbers($module, casino, table, currency, balance, initial_balance, version, scan_times, option, last_numbers, just_start)\n--\n\n(not built yet)";

pyx::Ref scan_n_numbers(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    static const pyx::Parameters params("scan_n_numbers", "casino", "table", "currency", "balance", "initial_balance", "version", "scan_times", "option", "last_numbers", "just_start");
    params.parse(args, nargsf, kwnames);
    PyErr_SetString(PyExc_NotImplementedError, "scan_n_numbers");
    pyx::throw_error();
}

}  // namespace quindle
