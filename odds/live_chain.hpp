// The live plan as Quindle_Strategy plays it on a table that answers every
// round, as an absorbing Markov chain over (balance, progression step): each
// round stakes one dozen or column, hit with chance 12/37. Pure C++: no Python
// object is touched. The chain has cycles; it is solved by the caller.
#pragma once

#include "../rules/live_rules.hpp"
#include "../rules/money.hpp"

#include <cstdint>
#include <vector>

namespace quindle::odds {

struct LiveChain {
    // Transient states are the rounds that are played, absorbing ones the
    // states where the stop test ends the run. Each kind is numbered by
    // (balance, step) ascending and the transitions come row by row, so two
    // chains of the same shape (the same plan shifted along the balance, as a
    // sweep over goals and loss limits gives) have identical arrays.
    std::uint32_t transient_count = 0;
    std::uint32_t absorbing_count = 0;
    // The start state: a transient index, or -1 - (absorbing index) when the
    // run stops before its first round.
    std::int64_t start = 0;
    // Transient to transient (Q) and transient to absorbing (R), as
    // coordinate lists, hit before miss; a pair may repeat, and its chances
    // then add up.
    std::vector<std::int32_t> q_rows, q_cols;
    std::vector<double> q_chances;
    std::vector<std::int32_t> r_rows, r_cols;
    std::vector<double> r_chances;
    std::vector<double> stakes;              // by transient state: the stake it books
    // By transient state: its progression step, and where a hit and a miss
    // lead (state codes as `start`).
    std::vector<std::uint32_t> steps;
    std::vector<std::int64_t> hits, misses;
    std::vector<double> absorbing_balances;  // by absorbing state: the final balance
    std::vector<std::uint8_t> absorbing_outcomes;  // rules::Outcome, by absorbing state
};

// Throws money::LeftExactRange or TooManyStates.
LiveChain enumerate_live_chain(const rules::LiveLimits<money::Amount>& limits,
                               money::Amount start_balance, money::Amount base_unit,
                               const std::vector<money::Amount>& steps);

}  // namespace quindle::odds
