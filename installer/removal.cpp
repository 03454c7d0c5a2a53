// Block removal: from a marker line to the line where opening and closing
// tokens, counted on the raw text from the marker line on, balance out.
#include "functions.hpp"

#include "../common/args.hpp"
#include "runtime.hpp"
#include "text_file.hpp"

namespace installer {
namespace {

struct Tokens {
    const char* opening;
    const char* closing;
};

bool holds_any_marker(PyObject* line, PyObject* start_markers) {
    pyx::Ref markers = pyx::Ref::checked(PyObject_GetIter(start_markers));
    while (pyx::Ref marker = pyx::Ref::consuming(PyIter_Next(markers.get()))) {
        if (pyx::check(PySequence_Contains(line, marker.get())) != 0) return true;
    }
    if (PyErr_Occurred()) pyx::throw_error();
    return false;
}

// Occurrences of `token` in `line`, without overlap.
Py_ssize_t count(PyObject* line, PyObject* token) {
    const Py_ssize_t found = PyUnicode_Count(line, token, 0, PY_SSIZE_T_MAX);
    if (found < 0) pyx::throw_error();
    return found;
}

void delete_blocks(PyObject* file_path, PyObject* start_markers, Tokens tokens) {
    pyx::Ref lines = read_lines(file_path);
    pyx::Ref opening = pyx::text(tokens.opening);
    pyx::Ref closing = pyx::text(tokens.closing);
    pyx::Ref kept_lines = pyx::new_list();
    bool in_block = false;
    // Goes below zero on a line with more closing than opening tokens.
    long long open_tokens = 0;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(lines.get()); ++i) {
        pyx::Ref line = pyx::Ref::owning(PyList_GET_ITEM(lines.get(), i));
        // A marker inside an open block starts the count afresh.
        if (holds_any_marker(line.get(), start_markers)) {
            in_block = true;
            open_tokens = 0;
        }
        if (!in_block) {
            pyx::append(kept_lines.get(), line.get());
            continue;
        }
        open_tokens += count(line.get(), opening.get()) - count(line.get(), closing.get());
        if (open_tokens <= 0) in_block = false;
    }
    replace_content(file_path, kept_lines.get());
}

}  // namespace

pyx::Ref delete_blocks_from_html_file(PyObject*, PyObject* const* args, Py_ssize_t nargsf,
                                      PyObject* kwnames) {
    static const pyx::Parameters parameters("delete_blocks_from_html_file", "file_path",
                                            "start_markers");
    const auto [file_path, start_markers] = parameters.parse(args, nargsf, kwnames);
    delete_blocks(file_path, start_markers, Tokens{"<div", "</div>"});
    return pyx::none();
}

pyx::Ref delete_blocks_from_js_file(PyObject*, PyObject* const* args, Py_ssize_t nargsf,
                                    PyObject* kwnames) {
    static const pyx::Parameters parameters("delete_blocks_from_js_file", "file_path",
                                            "start_markers");
    const auto [file_path, start_markers] = parameters.parse(args, nargsf, kwnames);
    delete_blocks(file_path, start_markers, Tokens{"{", "}"});
    return pyx::none();
}

}  // namespace installer
