// _read_argument(): the reader's kinds that no engine function takes yet,
// reachable from the tests.
#include "arguments.hpp"
#include "functions.hpp"

#include <cstring>

namespace quindle::odds {

// Exposes two of the argument reader's conversions to the tests, picking one by the name in `kind`
// and returning what it makes of `value`.
const char read_argument_doc[] =
    "_read_argument($module, kind, value, most)\n--\n\n"
    "For the tests: what the engine's argument reader makes of `value` as an\n"
    "argument of this kind. \"count\": an int (not a bool) from 1 to `most`,\n"
    "returned as it is; \"seconds\": None or inf for no limit (None), else a\n"
    "finite number at least 0 (returned as a float; `most` is not used).\n"
    "Refusals are those of the engine's functions, naming 'value'.";

pyx::Ref read_argument(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    static const pyx::Parameters params("_read_argument", "kind", "value", "most");
    const auto [kind, value, most] = arguments(params, args, nargsf, kwnames);
    const char* name = PyUnicode_Check(kind.value()) ? PyUnicode_AsUTF8(kind.value()) : "";
    // AsUTF8 returns null with a Python error already set, for instance for a str with a lone
    // surrogate; that error is passed on.
    if (name == nullptr) pyx::throw_error();
    if (std::strcmp(name, "count") == 0) {
        // `most` is read first, so a bad one is refused before `value` is looked at. With most 5,
        // a value of 3 returns 3 and 6 is refused.
        return pyx::integer(value.count(most.count(PY_LLONG_MAX)));
    }
    if (std::strcmp(name, "seconds") == 0) {
        const std::optional<double> seconds = value.seconds();
        return seconds ? pyx::floating(*seconds) : pyx::none();
    }
    kind.refuse(PyExc_ValueError, "must be 'count' or 'seconds', not %R", kind.value());
}

}  // namespace quindle::odds
