// get_corresponding_n: the dozen or column that an FTW target follows.
#include "functions.hpp"
#include "module_globals.hpp"
#include "targets.hpp"
#include "../common/args.hpp"
#include "../common/checkpoint.hpp"

namespace quindle {
namespace {

// A table's history never holds this many zeros in a row; a host that keeps
// answering 0 is broken, and polling it for ever would hang the live run.
constexpr long long max_polled_places = 100;

// The most recent non-zero result of the table's history.
pyx::Ref latest_non_zero_result(PyObject* module, PyObject* casino, PyObject* table) {
    pyx::Ref zero = pyx::integer(0);
    for (long long place = 1; place <= max_polled_places; ++place) {
        pyx::checkpoint();
        pyx::Ref at = pyx::integer(place);
        pyx::Ref result = velmora(module, names::result_check, casino, table, at.get());
        if (!pyx::equals(result.get(), zero.get())) return result;
    }
    pyx::raise(PyExc_RuntimeError,
               "get_corresponding_n() found no number to follow: result_check gave 0 for "
               "each of the latest %lld places of the table's history",
               max_polled_places);
}

// The dozen or column code of `result`; None for a 0, which has neither.
// Anything that is no wheel number is refused at once: followed as None, it
// would let a live run make one more round of host calls before it fails.
pyx::Ref follow(PyObject* result, int (*code_of)(int)) {
    const int number = targets::wheel_number(result);
    if (number == targets::no_wheel_number) {
        pyx::raise(PyExc_ValueError,
                   "get_corresponding_n() result must be a number from 0 to 36, not %R",
                   result);
    }
    if (number == 0) return pyx::none();
    return pyx::integer(code_of(number));
}

}  // namespace

const char get_corresponding_n_doc[] =
    "get_corresponding_n($module, option, casino, table, check, result)\n--\n\n"
    "The target code that an FTW option follows: the dozen (1-3) of the result for\n"
    "\"FTW Dozen\", its column (4-6) for \"FTW Column\", None for any other option.\n"
    "When check == True the result is read from the table first: the latest\n"
    "non-zero number, going back past zeros (at most 100 places, then\n"
    "RuntimeError). For the two FTW options a result of 0 gives None, and a\n"
    "result that is no number from 0 to 36 (by value: 5.0 counts as 5) raises\n"
    "ValueError.";

pyx::Ref get_corresponding_n(PyObject* module, PyObject* const* args, Py_ssize_t nargsf,
                             PyObject* kwnames) {
    static const pyx::Parameters params("get_corresponding_n", "option", "casino", "table",
                                        "check", "result");
    const auto [option, casino, table, check, given_result] = params.parse(args, nargsf, kwnames);

    pyx::Ref result = pyx::Ref::owning(given_result);
    if (pyx::equals(check, Py_True)) result = latest_non_zero_result(module, casino, table);

    pyx::Ref dozen_label = pyx::text(targets::ftw_dozen_label);
    if (pyx::equals(option, dozen_label.get())) return follow(result.get(), targets::dozen_of);
    pyx::Ref column_label = pyx::text(targets::ftw_column_label);
    if (pyx::equals(option, column_label.get())) return follow(result.get(), targets::column_of);
    return pyx::none();
}

}  // namespace quindle
