#include "progression_grid.hpp"

#include "engine_limits.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quindle::odds {
namespace {

std::int64_t cents(money::Amount amount) { return std::llround(amount.value * 100.0); }

// Below this many cents a sum of two amounts held as doubles is off by far
// less than half a cent, so the rules' rounding lands on the exact cent and
// whole cents model them exactly (the engine's own range reaches 2**52 / 100).
constexpr double exact_cents = 1e15;

}  // namespace

ProgressionGrid::ProgressionGrid(const rules::LiveLimits<money::Amount>& limits,
                                 money::Amount base_unit, std::uint32_t max_stake)
    : max_stake_(max_stake), unit_cents_(cents(base_unit)) {
    const std::int64_t initial = cents(limits.initial_balance);
    const std::int64_t goal = cents(limits.goal);
    const std::int64_t loss = cents(limits.max_loss);
    const double largest_payout = 3.0 * static_cast<double>(max_stake) *
                                  static_cast<double>(unit_cents_);
    if (std::fabs(static_cast<double>(initial)) + static_cast<double>(goal) +
            static_cast<double>(loss) + largest_payout >= exact_cents) {
        money::left_exact_range();
    }
    // The stakes and wins the rules give, and the most units the table takes:
    // the unrounded stake is compared, so 3 x 0.1 is above a limit of 0.3.
    for (std::uint32_t units = 1; units <= max_stake; ++units) {
        const money::Amount step = money::whole(units);
        const std::int64_t stake = cents(rules::stake(step, base_unit));
        const std::int64_t payout = cents(rules::hit_payout(step, base_unit));
        if (stake != unit_cents_ * units || payout != 3 * stake) {
            throw std::logic_error("a stake of whole cents off the grid");
        }
        if (!rules::within_table_limit(limits, rules::unrounded_stake(step, base_unit))) break;
        table_units_ = units;
    }
    const std::int64_t below = loss / unit_cents_;  // whole units between the floor and the start
    lowest_cents_ = initial - below * unit_cents_;
    floor_cents_ = initial - loss;
    target_cents_ = initial + goal;
    // The balances below the goal, as the rules see them: at or above
    // initial + goal (an unrounded sum) the run is won.
    const std::int64_t span = initial + goal - lowest_cents_;
    std::int64_t count = std::max<std::int64_t>(0, (span + unit_cents_ - 1) / unit_cents_);
    if (count > static_cast<std::int64_t>(state_cap)) throw TooManyStates{};
    const money::Amount target = money::add(limits.initial_balance, limits.goal);
    const auto balance_at = [&](std::int64_t j) {
        return money::Amount{
            .value = static_cast<double>(lowest_cents_ + unit_cents_ * j) / 100.0,
            .is_int = false};
    };
    while (count > 0 && !money::lt(balance_at(count - 1), target)) --count;
    while (money::lt(balance_at(count), target)) ++count;
    balances_ = static_cast<std::int32_t>(count);
    start_ = static_cast<std::int32_t>(below);
    most_units_.resize(static_cast<std::size_t>(balances_));
    worth_trying_.resize(static_cast<std::size_t>(balances_));
    std::uint32_t most = 0;  // grows with the balance, the stakes with the units
    for (std::int32_t j = 0; j < balances_; ++j) {
        const money::Amount balance = balance_at(j);
        while (most < table_units_ &&
               rules::within_money_limits(
                   balance, limits, rules::stake(money::whole(most + 1), base_unit))) {
            ++most;
        }
        most_units_[static_cast<std::size_t>(j)] = most;
        const auto bold = static_cast<std::uint32_t>((balances_ - j + 1) / 2);
        worth_trying_[static_cast<std::size_t>(j)] = std::min(most, bold);
    }
}

}  // namespace quindle::odds
