// The saved form: reading the file the host's settings page writes, picking
// the strategy's three fields out of it, and consuming it for a live run.
#include "form.hpp"

#include "functions.hpp"
#include "module_globals.hpp"
#include "../common/args.hpp"
#include "../common/checkpoint.hpp"
#include "../common/pending_error.hpp"

#include <cerrno>

namespace quindle {
namespace {

constexpr char folder_name[] = "Ostrevan_Roulette";
constexpr char file_name[] = "form_data.txt";

// The host may be writing the file while we read it: a file that does not
// parse yet is read again this many times, this far apart.
constexpr int half_written_rereads = 20;
constexpr double reread_pause_seconds = 0.1;
constexpr double wait_pause_seconds = 0.1;

pyx::Ref os_path(PyObject* module) {
    pyx::Ref os = global(module, names::os);
    return pyx::getattr(os.get(), names::path);
}

pyx::Ref call_os_path(PyObject* module, PyObject* function, PyObject* argument) {
    pyx::Ref path = os_path(module);
    pyx::Ref callable = pyx::getattr(path.get(), function);
    return pyx::call(callable.get(), argument);
}

pyx::Ref join_path(PyObject* module, PyObject* folder, const char* name) {
    pyx::Ref path = os_path(module);
    pyx::Ref join = pyx::getattr(path.get(), names::join);
    pyx::Ref tail = pyx::text(name);
    return pyx::call(join.get(), folder, tail.get());
}

// Whatever the file holds, and whether it held anything at all.
struct FormRead {
    pyx::Ref data;
    bool file_was_empty = false;
};

// Only a regular file is a form. A directory there has size 0 on Windows, so it
// would read as an empty form and a live run would wait for ever; a pipe or a
// device does the same everywhere. A path that does not exist is left to the
// reader, whose error for it is the one callers expect.
void refuse_non_regular_file(PyObject* module, PyObject* file_path) {
    if (pyx::is_true(call_os_path(module, names::isfile, file_path).get())) return;
    if (!pyx::is_true(call_os_path(module, names::exists, file_path).get())) return;
    const bool directory = pyx::is_true(call_os_path(module, names::isdir, file_path).get());
    // OSError(errno, text, path) names the path and picks IsADirectoryError for EISDIR.
    pyx::Ref error = pyx::Ref::checked(
        PyObject_CallFunction(PyExc_OSError, "isO", directory ? EISDIR : EINVAL,
                              directory ? "Is a directory" : "Not a regular file", file_path));
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.get())), error.get());
    pyx::throw_error();
}

FormRead read_form_file(PyObject* module, PyObject* file_path) {
    pyx::Ref size = call_os_path(module, names::getsize, file_path);
    refuse_non_regular_file(module, file_path);
    pyx::Ref zero = pyx::integer(0);
    if (pyx::equals(size.get(), zero.get())) return {pyx::none(), true};

    pyx::Ref file = call_global(module, names::builtin_open, file_path);
    pyx::Ref content;
    try {
        content = pyx::call_method(file.get(), names::read);
    } catch (const pyx::PyErrorSet&) {
        pyx::PendingError failure;
        pyx::call_method(file.get(), names::close);  // an error here wins, as with `with`
        failure.restore();
        throw;
    }
    pyx::call_method(file.get(), names::close);

    pyx::Ref json = global(module, names::json);
    pyx::Ref loads = pyx::getattr(json.get(), names::loads);
    return {pyx::call(loads.get(), content.get()), false};
}

// Text cut off mid-way fails as JSON, or as text when the cut splits a character.
bool looks_half_written(PyObject* module, const pyx::PendingError& failure) {
    if (failure.matches(PyExc_UnicodeDecodeError)) return true;
    pyx::Ref json = global(module, names::json);
    pyx::Ref decode_error = pyx::getattr(json.get(), names::JSONDecodeError);
    return failure.matches(decode_error.get());
}

// Through the module's current `read_data_from_file`; while that is still our
// own, the read also tells an empty file from one that holds JSON null.
FormRead read_through_global(PyObject* module, PyObject* file_path) {
    pyx::Ref reader = global(module, names::read_data_from_file);
    if (is_own_function<read_data_from_file>(module, reader.get())) {
        return read_form_file(module, file_path);
    }
    refuse_non_regular_file(module, file_path);
    pyx::Ref data = pyx::call(reader.get(), file_path);
    const bool nothing_read = data.get() == Py_None;
    return {std::move(data), nothing_read};
}

FormRead read_form_file_patiently(PyObject* module, PyObject* file_path) {
    for (int reread = 0;; ++reread) {
        try {
            return read_through_global(module, file_path);
        } catch (const pyx::PyErrorSet&) {
            if (reread == half_written_rereads) throw;
            pyx::PendingError failure;
            if (!looks_half_written(module, failure)) {
                failure.restore();
                throw;
            }
        }
        sleep(module, reread_pause_seconds);
    }
}

// APPDATA, or the home folder where the environment has none.
pyx::Ref data_folder_base(PyObject* module) {
    pyx::Ref os = global(module, names::os);
    pyx::Ref environment = pyx::getattr(os.get(), names::os_environ);
    pyx::Ref get = pyx::getattr(environment.get(), names::get);
    pyx::Ref key = pyx::text("APPDATA");
    pyx::Ref appdata = pyx::call(get.get(), key.get());
    if (pyx::is_true(appdata.get())) return appdata;
    pyx::Ref home = pyx::text("~");
    return call_os_path(module, names::expanduser, home.get());
}

void make_folders(PyObject* module, PyObject* folder) {
    pyx::Ref os = global(module, names::os);
    pyx::Ref makedirs = pyx::getattr(os.get(), names::makedirs);
    PyObject* argv[] = {nullptr, folder, Py_True};
    pyx::Ref keywords = pyx::tuple(pyx::Ref::owning(names::exist_ok));
    pyx::Ref::checked(PyObject_Vectorcall(makedirs.get(), argv + 1,
                                          1 | PY_VECTORCALL_ARGUMENTS_OFFSET, keywords.get()));
}

void empty_file(PyObject* module, PyObject* file_path) {
    pyx::Ref mode = pyx::text("w");
    pyx::Ref file = call_global(module, names::builtin_open, file_path, mode.get());
    pyx::call_method(file.get(), names::close);
}

}  // namespace

pyx::Ref load_form(PyObject* module) {
    pyx::Ref base = data_folder_base(module);
    pyx::Ref folder = join_path(module, base.get(), folder_name);
    make_folders(module, folder.get());
    pyx::Ref file_path = join_path(module, folder.get(), file_name);

    FormRead first = read_form_file_patiently(module, file_path.get());
    // Only a file that held something is emptied: a form the host writes
    // into an empty file just after our read must not be lost.
    if (!first.file_was_empty) empty_file(module, file_path.get());

    pyx::Ref data = first.data;
    while (data.get() == Py_None) {
        pyx::checkpoint();
        sleep(module, wait_pause_seconds);
        data = read_form_file_patiently(module, file_path.get()).data;
    }
    return data;
}

const char read_data_from_file_doc[] =
    "read_data_from_file($module, file_path)\n--\n\n"
    "The parsed JSON content of the file, or None when the file is empty.";

pyx::Ref read_data_from_file(PyObject* module, PyObject* const* args, Py_ssize_t nargsf,
                             PyObject* kwnames) {
    static const pyx::Parameters params("read_data_from_file", "file_path");
    const auto [file_path] = params.parse(args, nargsf, kwnames);
    return read_form_file(module, file_path).data;
}

namespace {

// The progression text "2, 4,,6" as the list [2, 4, 6].
pyx::Ref parse_progression(PyObject* module, PyObject* text) {
    pyx::Ref comma = pyx::text(",");
    pyx::Ref split = pyx::getattr(text, names::split);
    pyx::Ref pieces = pyx::call(split.get(), comma.get());
    pyx::Ref iterator = pyx::Ref::checked(PyObject_GetIter(pieces.get()));
    pyx::Ref progression = pyx::new_list();
    for (;;) {
        pyx::Ref piece = pyx::Ref::consuming(PyIter_Next(iterator.get()));
        if (!piece) {
            if (PyErr_Occurred()) pyx::throw_error();
            break;
        }
        pyx::Ref stripped = pyx::call_method(piece.get(), names::strip);
        if (!pyx::is_true(stripped.get())) continue;
        pyx::Ref step = call_global(module, names::builtin_int, stripped.get());
        pyx::append(progression.get(), step.get());
    }
    return progression;
}

pyx::Ref field(PyObject* data, const char* key) {
    pyx::Ref get = pyx::getattr(data, names::get);
    pyx::Ref name = pyx::text(key);
    return pyx::call(get.get(), name.get());
}

}  // namespace

const char process_data_doc[] =
    "process_data($module, data)\n--\n\n"
    "(target label, wait value, progression list) from a parsed form: the\n"
    "label and the wait as stored (None when absent), and the whole numbers of\n"
    "the comma-separated progression text, blank pieces skipped.";

pyx::Ref process_data(PyObject* module, PyObject* const* args, Py_ssize_t nargsf,
                      PyObject* kwnames) {
    static const pyx::Parameters params("process_data", "data");
    const auto [data] = params.parse(args, nargsf, kwnames);
    pyx::Ref label = field(data, "option_menu_quindle");
    pyx::Ref wait = field(data, "qlWait");
    pyx::Ref progression_text = field(data, "QL_progs");
    pyx::Ref progression = parse_progression(module, progression_text.get());
    return pyx::tuple(std::move(label), std::move(wait), std::move(progression));
}

}  // namespace quindle
