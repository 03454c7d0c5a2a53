// The live plan's chain solved: expected visits of each transient state and
// the chance of ending in each absorbing one. Pure C++.
#pragma once

#include "live_chain.hpp"
#include "lock_retake.hpp"

#include <vector>

namespace quindle::odds {

struct LiveSolution {
    std::vector<double> visits;    // by transient state
    std::vector<double> absorbed;  // by absorbing state
};

// `retake_lock_if_due` is called now and then during long solves; it may
// throw to stop the work. Throws TooMuchWork before it starts when the solve
// would take more than solve_work_cap multiply-adds.
LiveSolution solve_live_chain(const LiveChain& chain, LockRetakeEvery20ms& retake_lock_if_due);

// Throws TooMuchWork where solve_live_chain() would, without solving: an
// early answer to whether a plan can be solved at all.
void check_live_solve(const LiveChain& chain);

}  // namespace quindle::odds
