#include "functions.hpp"
#include "../common/args.hpp"

namespace quindle {

const char read_data_from_file_doc[] = "read_data_from_file($module, file_path)\n--\n\n(not built yet)";

pyx::Ref read_data_from_file(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    static const pyx::Parameters params("read_data_from_file", "file_path");
    params.parse(args, nargsf, kwnames);
    PyErr_SetString(PyExc_NotImplementedError, "read_data_from_file");
    pyx::throw_error();
}

const char process_data_doc[] = "process_data($module, data)\n--\n\n(not built yet)";

pyx::Ref process_data(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    static const pyx::Parameters params("process_data", "data");
    params.parse(args, nargsf, kwnames);
    PyErr_SetString(PyExc_NotImplementedError, "process_data");
    pyx::throw_error();
}

}  // namespace quindle

#include "form.hpp"

namespace quindle {

pyx::Ref load_form(PyObject*) {
    PyErr_SetString(PyExc_NotImplementedError, "load_form");
    pyx::throw_error();
}

}  // namespace quindle
