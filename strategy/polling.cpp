/*
 * Parses five arguments and then raises NotImplementedError; parsing comes first, so a call whose
 * arguments fail to parse reports that error instead.
 */
#include "functions.hpp"
#include "../common/args.hpp"

namespace quindle {

const char get_corresponding_n_doc[] = "get_corresponding_n($module, option, casino, table, check, result)\n--\n\n(not built yet)";

pyx::Ref get_corresponding_n(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    static const pyx::Parameters params("get_corresponding_n", "option", "casino", "table", "check", "result");
    params.parse(args, nargsf, kwnames);
    PyErr_SetString(PyExc_NotImplementedError, "get_corresponding_n");
    pyx::throw_error();
}

}  // namespace quindle
