// The exact odds of the fixed plan as Quindle_Simulator plays it, on a wheel
// where 24 of 37 numbers win. Pure C++: no Python object is touched.
#pragma once

#include "../rules/fixed_rules.hpp"
#include "../rules/money.hpp"

#include <cstdint>
#include <vector>

namespace quindle::odds {

struct FixedOdds {
    double goal_chance = 0.0;      // the run answers "yes"
    double expected_spins = 0.0;
    double expected_staked = 0.0;  // the sum of the stakes of all spins
    // The final balance: distinct values, ascending, with their chances and
    // whether the run answers "yes" there.
    std::vector<double> final_balances;
    std::vector<double> final_chances;
    std::vector<std::uint8_t> final_reaches_goal;
    std::uint64_t states = 0;      // distinct (balance, best balance, stake) reached
};

// Throws money::LeftExactRange, TooManyStates or WinCycle.
FixedOdds solve_fixed_plan(const rules::FixedStart<money::Amount>& start);

}  // namespace quindle::odds
