// Anchored insertion: the text goes in after the first line holding the anchor.
#include "functions.hpp"

#include "../common/args.hpp"
#include "../common/boundary.hpp"
#include "runtime.hpp"
#include "text_file.hpp"

namespace installer {
namespace {

// This line and report_failure's are word for word what the host's users already know.
void print_not_found(PyObject* target_line) {
    // %S inserts str() of the target, so it may be something other than a string. An error in here
    // is thrown within insert and so ends up in report_failure.
    pyx::Ref message = pyx::Ref::checked(PyUnicode_FromFormat(
        "Target line '%S' not found in file. Code not added.", target_line));
    print_line(message.get());
}

// Turns a raised `Exception` into the one printed line; anything else
// (KeyboardInterrupt, SystemExit) keeps going up.
template <typename Body>
void report_failure(Body&& body) {
    try {
        body();
        return;
    } catch (...) {
        // Puts C++ exceptions on the same footing as Python ones: a std::bad_alloc becomes
        // MemoryError, which the test below then counts as an `Exception`.
        pyx::set_error_from_exception();
    }
    if (!PyErr_ExceptionMatches(PyExc_Exception)) pyx::throw_error();
    // Takes the error off the indicator, since str() and the printing below must not run with one
    // set. It is dropped when this object goes out of scope; an error raised from here on does
    // reach the caller.
    pyx::PendingError error;
    pyx::Ref message =
        pyx::Ref::checked(PyUnicode_FromFormat("An error occurred: %S", error.value()));
    print_line(message.get());
}

// Appends what goes ahead of the inserted text once the anchor is `line`, on
// line `index`. The search for it ran Python code (a line's own __contains__
// when it is no str), so the lines are counted afresh here.
void copy_anchor_context(Insertion kind, PyObject* lines, Py_ssize_t index, PyObject* line,
                         PyObject* new_lines) {
    const Py_ssize_t count = PyList_GET_SIZE(lines);
    switch (kind) {
    case Insertion::after_line: {
        pyx::Ref breaks = pyx::text("\r\n");
        pyx::Ref stripped = pyx::call_method(line, names::rstrip, breaks.get());
        const Py_ssize_t last = PyList_GET_SIZE(new_lines) - 1;
        pyx::check(PyList_SetItem(new_lines, last, stripped.release()));
        break;
    }
    case Insertion::after_two_lines:
        if (index + 1 < count) pyx::append(new_lines, PyList_GET_ITEM(lines, index + 1));
        break;
    case Insertion::after_three_lines:
        // Only the first of the three is looked for; a missing second or third
        // line is an IndexError like any list lookup past the end.
        if (index + 1 < count) {
            for (Py_ssize_t offset = 1; offset <= 3; ++offset) {
                pyx::Ref line = pyx::Ref::checked(PySequence_GetItem(lines, index + offset));
                pyx::append(new_lines, line.get());
            }
        }
        break;
    }
}

void insert(Insertion kind, PyObject* file_path, PyObject* code_to_add, PyObject* target_line) {
    pyx::Ref lines = read_lines(file_path);
    pyx::Ref new_lines = pyx::new_list();
    bool found = false;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(lines.get()); ++i) {
        pyx::Ref line = pyx::Ref::owning(PyList_GET_ITEM(lines.get(), i));
        pyx::append(new_lines.get(), line.get());
        if (found || pyx::check(PySequence_Contains(line.get(), target_line)) == 0) continue;
        copy_anchor_context(kind, lines.get(), i, line.get(), new_lines.get());
        pyx::append(new_lines.get(), code_to_add);
        found = true;
    }
    if (!found) {
        print_not_found(target_line);
        return;
    }
    replace_content(file_path, new_lines.get());
}

template <Insertion Kind>
pyx::Ref insertion_function(const pyx::Parameters<3>& parameters, PyObject* const* args,
                            Py_ssize_t nargsf, PyObject* kwnames) {
    // Parsing happens outside report_failure, so a wrong call raises TypeError while a failed edit
    // is printed and still returns None.
    const auto [file_path, code_to_add, target_line] = parameters.parse(args, nargsf, kwnames);
    insert_after_anchor(Kind, file_path, code_to_add, target_line);
    return pyx::none();
}

}  // namespace

void insert_after_anchor(Insertion kind, PyObject* file_path, PyObject* code_to_add,
                         PyObject* target_line) {
    // Returns normally after a printed failure, which lets install go on to its next edit.
    report_failure([&] { insert(kind, file_path, code_to_add, target_line); });
}

pyx::Ref add_code_after_line(PyObject*, PyObject* const* args, Py_ssize_t nargsf,
                             PyObject* kwnames) {
    // Static so that the names interned by the first call serve later ones; three names deduce
    // Parameters<3>, the type insertion_function expects.
    static const pyx::Parameters parameters("add_code_after_line", "file_path", "code_to_add",
                                            "target_line");
    return insertion_function<Insertion::after_line>(parameters, args, nargsf, kwnames);
}

pyx::Ref add_code_after_two_lines(PyObject*, PyObject* const* args, Py_ssize_t nargsf,
                                  PyObject* kwnames) {
    static const pyx::Parameters parameters("add_code_after_two_lines", "file_path",
                                            "code_to_add", "target_line");
    return insertion_function<Insertion::after_two_lines>(parameters, args, nargsf, kwnames);
}

pyx::Ref add_code_after_three_lines(PyObject*, PyObject* const* args, Py_ssize_t nargsf,
                                    PyObject* kwnames) {
    // Each function keeps its own object because the function name appears in the argument errors.
    static const pyx::Parameters parameters("add_code_after_three_lines", "file_path",
                                            "code_to_add", "target_line");
    return insertion_function<Insertion::after_three_lines>(parameters, args, nargsf, kwnames);
}

}  // namespace installer
