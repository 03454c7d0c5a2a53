// Whole-file text reading and rewriting with the host runtime's text rules:
// its default encoding, universal newlines on reading and the platform's line
// separator on writing.
#pragma once

#include "../common/pyref.hpp"

namespace installer {

// The file's lines, each with its line break ("\n"), as a new list.
pyx::Ref read_lines(PyObject* file_path);

// Replaces the file's content by the texts of `pieces` (a list), written one
// after another. The new content goes to a temporary file next to the target
// that then takes the target's place, so a failure leaves the old content and
// no temporary file. A symbolic link keeps pointing at the replaced file.
void replace_content(PyObject* file_path, PyObject* pieces);

}  // namespace installer
