// One run of the fixed staking plan on a spin source, shared by the
// simulator and the probability estimate.
#pragma once

#include "spin_source.hpp"

namespace quindle::simulation {

// Plays one run on `spins` and tells whether it reached the goal;
// ValueError when base_unit is not > 0.
bool reaches_goal(SpinSource& spins, PyObject* base_unit, PyObject* initial_balance,
                  PyObject* goal, PyObject* max_loss);

}  // namespace quindle::simulation
