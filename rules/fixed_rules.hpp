// The money rules of the fixed plan (Quindle_Simulator's run), written once
// over the number type: the simulator plays them on Amounts while it can and
// on Python objects otherwise, and the odds engine enumerates them on Amounts.
// Each function is the Python expression named in its comment, operand for
// operand, so both number types give Python's result.
#pragma once

#include "number_ops.hpp"

namespace quindle::rules {

template <typename Number>
struct FixedPlan {
    Number initial_balance;  // rounded to two decimals
    Number goal;             // rounded to two decimals
    Number max_loss;         // rounded to two decimals
    Number first_stake;      // 2 * base_unit
};

template <typename Number>
struct FixedPosition {
    Number balance;
    Number best_balance;  // the best balance so far (initial_balance_1)
    Number bet_amount;    // never rounded
};

template <typename Number>
struct FixedStart {
    FixedPlan<Number> plan;
    FixedPosition<Number> position;
};

// The run's set-up, in the order the run does it.
template <typename Number>
FixedStart<Number> fixed_start(const Number& base_unit, const Number& initial_balance,
                               const Number& goal, const Number& max_loss) {
    Number initial = ops::round2(initial_balance);
    Number balance = ops::round2(initial);
    Number rounded_max_loss = ops::round2(max_loss);
    Number rounded_goal = ops::round2(goal);
    Number first_stake = ops::mul(ops::whole<Number>(2), base_unit);
    return FixedStart<Number>{
        .plan = {.initial_balance = initial,
                 .goal = rounded_goal,
                 .max_loss = rounded_max_loss,
                 .first_stake = first_stake},
        .position = {.balance = balance, .best_balance = initial, .bet_amount = first_stake},
    };
}

// initial_balance + goal
template <typename Number>
Number goal_balance(const FixedPlan<Number>& plan) {
    return ops::add(plan.initial_balance, plan.goal);
}

// balance >= initial_balance - max_loss + bet_amount and balance < initial_balance + goal
template <typename Number>
bool may_spin(const FixedPlan<Number>& plan, const Number& balance, const Number& bet_amount) {
    Number needed = ops::add(ops::sub(plan.initial_balance, plan.max_loss), bet_amount);
    if (!ops::ge(balance, needed)) return false;
    return ops::lt(balance, goal_balance(plan));
}

// balance >= initial_balance + goal: "yes"
template <typename Number>
bool reached_goal(const FixedPlan<Number>& plan, const Number& balance) {
    return ops::ge(balance, goal_balance(plan));
}

// round(balance - bet_amount, 2): the stake leaves before the spin is known.
template <typename Number>
Number debited(const Number& balance, const Number& bet_amount) {
    return ops::round2(ops::sub(balance, bet_amount));
}

// round(3 * bet_amount / 2): a whole credit; the balance is not rounded after it.
template <typename Number>
Number win_credit(const Number& bet_amount) {
    Number tripled = ops::mul(ops::whole<Number>(3), bet_amount);
    return ops::round0(ops::true_div(tripled, ops::whole<Number>(2)));
}

// balance + round(3 * bet_amount / 2), on the debited balance
template <typename Number>
Number credited(const Number& debited_balance, const Number& credit) {
    return ops::add(debited_balance, credit);
}

// balance > initial_balance_1: the stake goes back to 2 * base_unit.
template <typename Number>
bool is_new_best(const Number& balance, const Number& best_balance) {
    return ops::gt(balance, best_balance);
}

// 3 * bet_amount, after a loss
template <typename Number>
Number stake_after_loss(const Number& bet_amount) {
    return ops::mul(ops::whole<Number>(3), bet_amount);
}

// One spin: the debit, then the win credit and stake reset, or the tripling.
template <typename Number>
FixedPosition<Number> after_spin(const FixedPlan<Number>& plan,
                                 const FixedPosition<Number>& position, bool win) {
    Number balance = debited(position.balance, position.bet_amount);
    if (!win) {
        return {.balance = balance,
                .best_balance = position.best_balance,
                .bet_amount = stake_after_loss(position.bet_amount)};
    }
    balance = credited(balance, win_credit(position.bet_amount));
    if (is_new_best(balance, position.best_balance)) {
        return {.balance = balance, .best_balance = balance, .bet_amount = plan.first_stake};
    }
    return {.balance = balance,
            .best_balance = position.best_balance,
            .bet_amount = position.bet_amount};
}

}  // namespace quindle::rules
