// One simulated run of the fixed staking plan, shared by the simulator and
// the probability estimate.
#pragma once

#include "../common/pyref.hpp"

namespace quindle::simulation {

// Counts spins over all the runs of one call. Every 256 spins it lets the
// host's other threads run, as the interpreter's own loop would, and acts on
// a pending Ctrl+C; a spin source written in C never gives either a chance.
class Pacer {
public:
    void before_spin() {
        if ((++spins_ & pause_mask) == 0) pause();
    }

private:
    static constexpr unsigned pause_mask = 255;
    static void pause() {
        PyThreadState* state = PyEval_SaveThread();
        PyEval_RestoreThread(state);
        pyx::check_signals();
    }
    unsigned spins_ = 0;
};

// Plays one run on spins from the module's current `Oddsmill.spin_wheel` and
// tells whether it reached the goal; ValueError when base_unit is not > 0.
bool reaches_goal(PyObject* module, Pacer& pacer, PyObject* base_unit,
                  PyObject* initial_balance, PyObject* goal, PyObject* max_loss);

}  // namespace quindle::simulation
