// The money rules of the live plan (Quindle_Strategy's rounds), written once
// over the number type: the live run applies them to the host's Python
// objects, the odds engine to Amounts. Each function is the Python expression
// named in its comment, operand for operand.
#pragma once

#include "number_ops.hpp"

#include <optional>

namespace quindle::rules {

template <typename Number>
struct LiveLimits {
    Number initial_balance;             // rounded to two decimals
    Number goal;                        // rounded to two decimals
    Number max_loss;                    // rounded to two decimals
    std::optional<Number> table_limit;  // the largest stake on a dozen or column; none: no limit
};

// user_progression[bet_sequence_index] * base_unit, not rounded
template <typename Number>
Number unrounded_stake(const Number& step, const Number& base_unit) {
    return ops::mul(step, base_unit);
}

// round(user_progression[bet_sequence_index] * base_unit, 2)
template <typename Number>
Number stake(const Number& step, const Number& base_unit) {
    return ops::round2(unrounded_stake(step, base_unit));
}

// The first two parts of the stop test before each round:
// balance >= (initial_balance - max_loss) + stake and balance < initial_balance + goal.
template <typename Number>
bool within_money_limits(const Number& balance, const LiveLimits<Number>& limits,
                         const Number& stake) {
    Number needed = ops::add(ops::sub(limits.initial_balance, limits.max_loss), stake);
    if (!ops::ge(balance, needed)) return false;
    return ops::lt(balance, ops::add(limits.initial_balance, limits.goal));
}

// The last part: the unrounded stake <= the table maximum.
template <typename Number>
bool within_table_limit(const LiveLimits<Number>& limits, const Number& unrounded_stake) {
    return !limits.table_limit || ops::le(unrounded_stake, *limits.table_limit);
}

// The whole stop test, its parts in this order.
template <typename Number>
bool may_play(const Number& balance, const LiveLimits<Number>& limits, const Number& stake,
              const Number& unrounded_stake) {
    return within_money_limits(balance, limits, stake) &&
           within_table_limit(limits, unrounded_stake);
}

// round(balance - round(bet_amount, 2), 2): the stake leaves before the spin.
template <typename Number>
Number booked(const Number& balance, const Number& bet_amount) {
    return ops::round2(ops::sub(balance, ops::round2(bet_amount)));
}

// 3 * user_progression[bet_sequence_index] * round(base_unit, 2): the stake
// back plus the 2 to 1 win, from the step that was played
template <typename Number>
Number hit_payout(const Number& step, const Number& base_unit) {
    Number units = ops::mul(ops::whole<Number>(3), step);  // before the rounding, as Python does
    return ops::mul(units, ops::round2(base_unit));
}

// round(balance + payout, 2), on the booked balance
template <typename Number>
Number after_hit(const Number& balance, const Number& payout) {
    return ops::round2(ops::add(balance, payout));
}

// The progression moves on one step after a miss, and after its last step
// starts again; a hit goes back to step 0.
template <typename Index>
Index step_after_miss(Index step_index, Index steps) {
    const Index next = step_index + 1;
    return next >= steps ? Index{0} : next;
}

enum class Outcome { won, lost, table_limit, tied };
inline constexpr int outcome_count = 4;

inline const char* outcome_word(Outcome outcome) {
    switch (outcome) {
        case Outcome::won: return "Won";
        case Outcome::lost: return "Lost";
        case Outcome::table_limit: return "Table Limit";
        case Outcome::tied: break;
    }
    return "Tied";
}

// The outcome word at the end, from the stake the next round would have
// placed. Unlike the stop test, "Lost" needs a balance that moved, and the
// table test compares the rounded stake.
template <typename Number>
Outcome outcome(const Number& balance, const LiveLimits<Number>& limits, const Number& stake) {
    if (ops::ge(balance, ops::add(limits.initial_balance, limits.goal))) return Outcome::won;
    Number needed = ops::add(ops::sub(limits.initial_balance, limits.max_loss), stake);
    if (ops::lt(balance, needed) && ops::ne(balance, limits.initial_balance)) {
        return Outcome::lost;
    }
    if (limits.table_limit && ops::gt(stake, *limits.table_limit)) return Outcome::table_limit;
    return Outcome::tied;
}

}  // namespace quindle::rules
