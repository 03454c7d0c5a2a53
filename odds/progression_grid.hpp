// The live plan's money for progressions of whole base units, when the base
// unit is a whole number of cents: every balance a run reaches is the start
// plus whole base units, so a balance is an index j from the lowest balance
// above the loss floor (j = 0) up to the goal (won at j >= balances()); a
// miss of k units moves to j - k, a hit to j + 2k. Whether a stake can be
// placed, and where the goal begins, come from the shared money rules
// (live_rules.hpp) applied to each balance as the live run holds it: they
// compare unrounded sums, so 10.3 - 6.0 + 0.5 is above a balance of 4.8.
// Pure C++.
#pragma once

#include "../rules/live_rules.hpp"
#include "../rules/money.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quindle::odds {

class ProgressionGrid {
public:
    // `base_unit` a whole number of cents above 0 (the caller checks).
    // Throws money::LeftExactRange for amounts where cents are no longer exact
    // in a double, TooManyStates above the engine's state cap.
    ProgressionGrid(const rules::LiveLimits<money::Amount>& limits, money::Amount base_unit,
                    std::uint32_t max_stake);

    std::int32_t balances() const { return balances_; }
    std::int32_t start() const { return start_; }  // >= balances(): won before any bet
    std::uint32_t max_stake() const { return max_stake_; }
    std::int64_t unit_cents() const { return unit_cents_; }
    std::int64_t cents_at(std::int32_t j) const { return lowest_cents_ + unit_cents_ * j; }
    std::int64_t floor_cents() const { return floor_cents_; }    // initial - max_loss
    std::int64_t target_cents() const { return target_cents_; }  // initial + goal

    std::uint32_t table_units() const { return table_units_; }  // the most the table takes

    // The most units a stake at j may be (0: none can be placed).
    std::uint32_t most_units(std::int32_t j) const { return most_units_[static_cast<std::size_t>(j)]; }

    bool placeable(std::int32_t j, std::uint32_t units) const {
        return units <= most_units_[static_cast<std::size_t>(j)];
    }

    // The most units worth trying at j: those that can be placed there, and
    // none above the smallest that reaches the goal with one hit (a larger
    // stake wins the same and leaves less after a miss).
    std::uint32_t worth_trying(std::int32_t j) const {
        return worth_trying_[static_cast<std::size_t>(j)];
    }

    // The values a search keeps per balance reach past the goal by a hit of
    // the largest stake: indices 0 .. value_size() - 1, won from balances() on.
    std::size_t value_size() const {
        return static_cast<std::size_t>(balances_) + 2 * std::size_t{max_stake_} + 1;
    }

private:
    std::int32_t balances_ = 0;
    std::int32_t start_ = 0;
    std::uint32_t max_stake_ = 0;
    std::uint32_t table_units_ = 0;  // the most units the table takes (0: none)
    std::int64_t unit_cents_ = 1;
    std::int64_t lowest_cents_ = 0;
    std::int64_t floor_cents_ = 0;
    std::int64_t target_cents_ = 0;
    std::vector<std::uint32_t> most_units_;  // by balance: the most units the rules let it stake
    std::vector<std::uint32_t> worth_trying_;
};

}  // namespace quindle::odds
