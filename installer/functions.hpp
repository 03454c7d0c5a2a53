// The five functions of `Add_strategy_Quindle`, each implemented in its
// feature file, with the docstrings the method table exposes.
#pragma once

#include "../common/pyref.hpp"

namespace installer {

// How much of the anchor's surroundings goes ahead of the inserted text.
enum class Insertion {
    after_line,         // the anchor line, its line break removed
    after_two_lines,    // the anchor line and the next line
    after_three_lines,  // the anchor line and the next three lines
};

// The whole insertion; failures of the `Exception` kind are printed, not raised.
void insert_after_anchor(Insertion kind, PyObject* file_path, PyObject* code_to_add,
                         PyObject* target_line);

pyx::Ref add_code_after_line(PyObject*, PyObject* const* args, Py_ssize_t nargsf,
                             PyObject* kwnames);
pyx::Ref add_code_after_two_lines(PyObject*, PyObject* const* args, Py_ssize_t nargsf,
                                  PyObject* kwnames);
pyx::Ref add_code_after_three_lines(PyObject*, PyObject* const* args, Py_ssize_t nargsf,
                                    PyObject* kwnames);
pyx::Ref delete_blocks_from_html_file(PyObject*, PyObject* const* args, Py_ssize_t nargsf,
                                      PyObject* kwnames);
pyx::Ref delete_blocks_from_js_file(PyObject*, PyObject* const* args, Py_ssize_t nargsf,
                                    PyObject* kwnames);

// Signatures only: the insertion functions have no documentation text.
inline constexpr const char add_code_after_line_doc[] =
    "add_code_after_line($module, file_path, code_to_add, target_line)\n--\n\n";
inline constexpr const char add_code_after_two_lines_doc[] =
    "add_code_after_two_lines($module, file_path, code_to_add, target_line)\n--\n\n";
inline constexpr const char add_code_after_three_lines_doc[] =
    "add_code_after_three_lines($module, file_path, code_to_add, target_line)\n--\n\n";

inline constexpr const char delete_blocks_from_html_file_doc[] =
    "delete_blocks_from_html_file($module, file_path, start_markers)\n--\n\n"
    "\n"
    "    Removes all blocks of code in an HTML file starting with any marker in start_markers\n"
    "    until the corresponding closing tag.\n"
    "    \n"
    "    :param file_path: Path to the HTML file.\n"
    "    :param start_markers: List of start markers that signify the beginning of a block to "
    "remove.\n"
    "    ";
inline constexpr const char delete_blocks_from_js_file_doc[] =
    "delete_blocks_from_js_file($module, file_path, start_markers)\n--\n\n"
    "\n"
    "    Removes all blocks of code in a file starting with any marker in start_markers until "
    "the next closing brace.\n"
    "    \n"
    "    :param file_path: Path to the JavaScript file.\n"
    "    :param start_markers: List of start markers that signify the beginning of a block to "
    "remove.\n"
    "    ";

}  // namespace installer
