// The former name of module_globals.hpp, kept while analysis.cpp and
// spin_source.cpp still include it.
#pragma once

#include "module_globals.hpp"
