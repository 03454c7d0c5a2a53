// The ceiling: the highest chance of reaching the goal that any way of
// staking on one dozen or column can have, with stakes the table's chips make
// exactly, at most the table maximum and at most the balance above the loss
// floor. Spins are independent, so a best way depends on the balance only.
// Everything is in whole cents; no Python object is touched.
#pragma once

#include "lock_retake.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace quindle::odds {

struct CeilingSettings {
    std::int64_t initial_cents;
    std::int64_t goal_cents;      // >= 0
    std::int64_t max_loss_cents;  // >= 0
    std::optional<std::int64_t> table_limit_cents;
    std::vector<std::int64_t> chip_cents;  // each > 0
};

struct Ceiling {
    std::int64_t step_cents = 1;    // the chips' smallest common step
    std::int64_t first_cents = 0;   // the lowest balance of the grid
    std::int64_t start_index = 0;   // the initial balance on the grid; >= count: won at once
    std::vector<std::int64_t> stake_cents;  // per balance, ascending; 0: no bet possible
    std::vector<double> chances;
    double goal_chance = 0.0;
    double expected_rounds = 0.0;
    double expected_staked_cents = 0.0;
};

// Throws TooManyStates above state_cap balances, TooManyStakeChoices above
// stake_choice_cap, TooMuchWork once it has worked solve_work_cap
// (engine_limits.hpp). `retake_lock_if_due` is called now and then;
// it may throw to stop the work.
Ceiling solve_ceiling(const CeilingSettings& settings, LockRetakeEvery20ms& retake_lock_if_due);

}  // namespace quindle::odds
