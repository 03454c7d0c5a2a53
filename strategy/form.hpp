// Loading the saved form for a live run that was started without settings.
#pragma once

#include "../common/pyref.hpp"

namespace quindle {

// Finds, consumes and (if need be) waits for the saved form; returns the
// parsed form as `read_data_from_file` gives it.
pyx::Ref load_form(PyObject* module);

}  // namespace quindle
