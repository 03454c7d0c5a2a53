// The module's exported functions; each lives in the file of its feature.
#pragma once

#include "../common/boundary.hpp"

namespace quindle {

#define QUINDLE_DECLARE_FUNCTION(name)                                                \
    pyx::Ref name(PyObject* module, PyObject* const* args, Py_ssize_t nargsf,          \
                  PyObject* kwnames);                                                 \
    extern const char name##_doc[];

QUINDLE_DECLARE_FUNCTION(read_data_from_file)   // form.cpp
QUINDLE_DECLARE_FUNCTION(process_data)          // form.cpp
QUINDLE_DECLARE_FUNCTION(get_corresponding_n)   // ftw_follow.cpp
QUINDLE_DECLARE_FUNCTION(scan_n_numbers)        // scan.cpp
QUINDLE_DECLARE_FUNCTION(Quindle_Strategy)      // live_run.cpp
QUINDLE_DECLARE_FUNCTION(Quindle_Simulator)     // simulator.cpp
QUINDLE_DECLARE_FUNCTION(Quindle_Percentage)    // analysis.cpp
QUINDLE_DECLARE_FUNCTION(Quindle_Optimal_Base_Unit)  // analysis.cpp

#undef QUINDLE_DECLARE_FUNCTION

}  // namespace quindle
