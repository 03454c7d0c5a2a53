// The engine module's exported functions.
#pragma once

#include "../common/boundary.hpp"

namespace quindle::odds {

// Declares a function together with its doc string. The extern matters: a const array at namespace
// scope has internal linkage by default, so a defining file has to include this header for its
// array to be visible to others.
#define QUINDLE_ODDS_DECLARE_FUNCTION(name)                                           \
    pyx::Ref name(PyObject* module, PyObject* const* args, Py_ssize_t nargsf,          \
                  PyObject* kwnames);                                                 \
    extern const char name##_doc[];

// This entry, for example, expands to fixed_plan() and fixed_plan_doc, both defined in the file
// named beside it. The macro is dropped after the list, so new functions go inside it.
QUINDLE_ODDS_DECLARE_FUNCTION(fixed_plan)  // fixed_plan_function.cpp
QUINDLE_ODDS_DECLARE_FUNCTION(live_chain)  // live_chain_function.cpp
QUINDLE_ODDS_DECLARE_FUNCTION(live_plans)  // live_chain_function.cpp
QUINDLE_ODDS_DECLARE_FUNCTION(live_states)  // live_chain_function.cpp
QUINDLE_ODDS_DECLARE_FUNCTION(ceiling)     // ceiling_function.cpp
QUINDLE_ODDS_DECLARE_FUNCTION(progression_search)  // progression_search_function.cpp
QUINDLE_ODDS_DECLARE_FUNCTION(prefix_bounds)  // progression_search_function.cpp
QUINDLE_ODDS_DECLARE_FUNCTION(read_argument)  // read_argument_function.cpp

#undef QUINDLE_ODDS_DECLARE_FUNCTION

// Adds the type progression_search() returns (progression_search_function.cpp).
void add_progression_search_type(PyObject* module);

}  // namespace quindle::odds
