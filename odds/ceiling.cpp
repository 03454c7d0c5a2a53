// Policy iteration over the balances of the grid. A policy is evaluated
// exactly by a banded solve where its largest stake keeps the band narrow,
// else by sweeps from the top down (bold stakes end a run within a few
// rounds, so few sweeps settle it). Improvement tries, at each balance, only
// the stakes up to the smallest one that reaches the goal with one hit: a
// larger stake wins the same on a hit and leaves less on a miss, and the
// chance never falls with the balance.
#include "ceiling.hpp"

#include "band_lu.hpp"
#include "engine_limits.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>

namespace quindle::odds {
namespace {

constexpr double hit_chance = 12.0 / 37.0;
constexpr double miss_chance = 25.0 / 37.0;
// A stake replaces the policy's only when it is better by more than rounding,
// so that the iteration cannot cycle between two stakes of equal value.
constexpr double improvement = 1e-13;
constexpr double settled = 4.0 * std::numeric_limits<double>::epsilon();
// Band solves: at most this many multiply-adds and entries held (400 MB), and
// below quick_band_work always worth it.
constexpr double band_work_limit = 1e10;
constexpr double band_size_limit = 5e7;
constexpr double quick_band_work = 2e7;
constexpr int sweeps_per_evaluation = 200;
constexpr long long sweep_limit = 2'000'000;

bool changed(double before, double after) {
    return std::fabs(after - before) > settled * std::fabs(after);
}

class Solver {
public:
    Solver(std::int64_t count, std::int64_t table_units, const std::vector<std::int64_t>& chips)
        : count_(static_cast<std::size_t>(count)) {
        const std::int64_t largest = std::min(table_units, count);
        const auto top = static_cast<std::size_t>(std::max<std::int64_t>(largest, 0));
        std::vector<bool> makeable(top + 1, false);
        makeable[0] = true;
        for (std::size_t m = 1; m <= top; ++m) {
            for (const std::int64_t chip : chips) {
                const auto c = static_cast<std::size_t>(chip);
                if (c <= m && makeable[m - c]) {
                    makeable[m] = true;
                    break;
                }
            }
        }
        // makeable_up_to_[m]: how many makeable stakes lie in 1..m.
        makeable_up_to_.assign(top + 1, 0);
        for (std::size_t m = 1; m <= top; ++m) {
            makeable_up_to_[m] = makeable_up_to_[m - 1];
            if (makeable[m]) {
                ++makeable_up_to_[m];
                stakes_.push_back(m);
            }
        }
        std::vector<std::size_t> next_makeable(top + 2, none);
        for (std::size_t m = top + 1; m-- > 0;) {
            next_makeable[m] = makeable[m] ? m : next_makeable[m + 1];
        }
        highest_.resize(count_);
        for (std::size_t j = 0; j < count_; ++j) {
            std::size_t highest = std::min(j, top);
            const std::size_t bold = (count_ - j + 1) / 2;  // reaches the goal with one hit
            if (bold <= top && next_makeable[bold] != none) {
                highest = std::min(highest, next_makeable[bold]);
            }
            highest_[j] = highest;
            choices_ += makeable_up_to_[highest];
        }
        values_.assign(count_ + 2 * top + 2, 1.0);
        std::fill(values_.begin(), values_.begin() + static_cast<std::ptrdiff_t>(count_), 0.0);
        // Bold play to start from: the largest stake worth trying. Small
        // stakes that improve on it are then few, and found in few passes.
        policy_.assign(count_, 0);
        for (std::size_t j = 0; j < count_; ++j) {
            const std::size_t tried = makeable_up_to_[highest_[j]];
            if (tried > 0) policy_[j] = stakes_[tried - 1];
        }
    }

    double choices() const { return static_cast<double>(choices_); }

    void run(LockRetakeEvery20ms& retake_lock_if_due) {
        bool exact = evaluate_by_band();  // the values are the policy's own
        for (long long sweep = 0; sweep < sweep_limit;) {
            retake_lock_if_due();
            const Moved moved = improve(retake_lock_if_due);
            ++sweep;
            // After a band solve only a new stake can still move a value by
            // more than the solve's rounding.
            if (!moved.stake && (exact || !moved.value)) return;
            // A new stake moves its neighbours' best stakes in turn, a few
            // balances a pass: passes as costly as one solve go first.
            for (double spent = 0.0; spent < solve_cost(); spent += pass_cost()) {
                retake_lock_if_due();
                const Moved more = improve(retake_lock_if_due);
                ++sweep;
                if (!more.stake && !more.value) break;
            }
            exact = evaluate_by_band();
            if (exact) continue;
            for (int i = 0; i < sweeps_per_evaluation && sweep < sweep_limit; ++i, ++sweep) {
                retake_lock_if_due();
                if (!evaluation_sweep()) break;
            }
        }
    }

    // Expected rounds and expected cents staked from each balance, under the policy.
    void figures(std::int64_t step_cents, std::vector<double>& rounds,
                 std::vector<double>& staked) const {
        rounds.assign(values_.size(), 0.0);
        staked.assign(values_.size(), 0.0);
        const std::size_t widest = widest_stake();
        if (band_pays(widest)) {
            BandLu lu = policy_matrix(widest);
            lu.factor();
            for (std::size_t j = 0; j < count_; ++j) {
                if (policy_[j] == 0) continue;
                rounds[j] = 1.0;
                staked[j] = static_cast<double>(policy_[j]) * static_cast<double>(step_cents);
            }
            rounds.resize(count_);
            staked.resize(count_);
            lu.solve(rounds);
            lu.solve(staked);
            return;
        }
        for (long long sweep = 0; sweep < sweep_limit; ++sweep) {
            bool moved = false;
            for (std::size_t j = count_; j-- > 0;) {
                const std::size_t m = policy_[j];
                if (m == 0) continue;
                const double r = 1.0 + hit_chance * rounds[j + 2 * m] + miss_chance * rounds[j - m];
                const double s = static_cast<double>(m) * static_cast<double>(step_cents) +
                                 hit_chance * staked[j + 2 * m] + miss_chance * staked[j - m];
                moved = moved || changed(rounds[j], r) || changed(staked[j], s);
                rounds[j] = r;
                staked[j] = s;
            }
            if (!moved) break;
        }
        rounds.resize(count_);
        staked.resize(count_);
    }

    const std::vector<std::size_t>& policy() const { return policy_; }
    double value(std::size_t j) const { return values_[j]; }

private:
    static constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

    double stake_value(std::size_t j, std::size_t m) const {
        return hit_chance * values_[j + 2 * m] + miss_chance * values_[j - m];
    }

    struct Moved {
        bool stake = false;
        bool value = false;
    };

    // Counts work done, and stops at the engine's cap.
    void spend(double work) {
        spent_ += work;
        if (spent_ > solve_work_cap) throw TooMuchWork{};
    }

    // One Gauss-Seidel pass over every allowed stake, from the top down.
    Moved improve(LockRetakeEvery20ms& retake_lock_if_due) {
        spend(pass_cost());
        Moved moved;
        for (std::size_t j = count_; j-- > 0;) {
            if ((j & 1023) == 0) retake_lock_if_due();
            const std::size_t current = policy_[j];
            const double kept = current ? stake_value(j, current) : 0.0;
            double best = kept;
            std::size_t best_stake = current;
            const std::size_t tried = makeable_up_to_[highest_[j]];
            for (std::size_t k = 0; k < tried; ++k) {
                const double v = stake_value(j, stakes_[k]);
                if (v > best) {
                    best = v;
                    best_stake = stakes_[k];
                }
            }
            if (best_stake != current && best > kept + improvement * kept) {
                policy_[j] = best_stake;
                moved.stake = true;
            } else {
                best = kept;
            }
            moved.value = moved.value || changed(values_[j], best);
            values_[j] = best;
        }
        return moved;
    }

    bool evaluation_sweep() {
        spend(static_cast<double>(count_));
        bool moved = false;
        for (std::size_t j = count_; j-- > 0;) {
            if (policy_[j] == 0) continue;
            const double v = stake_value(j, policy_[j]);
            moved = moved || changed(values_[j], v);
            values_[j] = v;
        }
        return moved;
    }

    // A band solve costs count * widest * 2 widest; a sweep costs count, and
    // with stakes of at most `widest` a run lasts some count / widest rounds,
    // each a sweep to settle. So narrow bands pay, wide ones (bold stakes,
    // short runs) do not.
    bool band_pays(std::size_t widest) const {
        const double work = BandLu::work(count_, widest, 2 * widest);
        const double held = static_cast<double>(count_) * static_cast<double>(3 * widest + 1);
        if (work > band_work_limit || held > band_size_limit) return false;
        const auto w = static_cast<double>(widest);
        const auto n = static_cast<double>(count_);
        return work <= quick_band_work || w * w * w <= n * n;
    }

    double pass_cost() const { return static_cast<double>(choices_ + count_); }

    double solve_cost() const {
        const std::size_t widest = widest_stake();
        return band_pays(widest) ? BandLu::work(count_, widest, 2 * widest) : 0.0;
    }

    std::size_t widest_stake() const {
        std::size_t widest = 0;
        for (const std::size_t m : policy_) widest = std::max(widest, m);
        return widest;
    }

    BandLu policy_matrix(std::size_t widest) const {
        BandLu lu(count_, widest, 2 * widest);
        for (std::size_t j = 0; j < count_; ++j) {
            lu.add(j, j, 1.0);
            const std::size_t m = policy_[j];
            if (m == 0) continue;
            lu.add(j, j - m, -miss_chance);
            if (j + 2 * m < count_) lu.add(j, j + 2 * m, -hit_chance);
        }
        return lu;
    }

    bool evaluate_by_band() {
        const std::size_t widest = widest_stake();
        if (!band_pays(widest)) return false;
        spend(BandLu::work(count_, widest, 2 * widest));
        BandLu lu = policy_matrix(widest);
        lu.factor();
        std::vector<double> goal_reached(count_, 0.0);
        for (std::size_t j = 0; j < count_; ++j) {
            const std::size_t m = policy_[j];
            if (m != 0 && j + 2 * m >= count_) goal_reached[j] = hit_chance;
        }
        lu.solve(goal_reached);
        std::copy(goal_reached.begin(), goal_reached.end(), values_.begin());
        return true;
    }

    std::size_t count_;
    std::vector<std::size_t> stakes_;          // the makeable stakes, ascending, in steps
    std::vector<std::size_t> makeable_up_to_;
    std::vector<std::size_t> highest_;         // per balance: the largest stake worth trying
    std::size_t choices_ = 0;
    // Chance from each balance; indices from count_ on are at or past the goal.
    std::vector<double> values_;
    std::vector<std::size_t> policy_;          // stake in steps, 0: none
    double spent_ = 0.0;                       // multiply-adds so far
};

}  // namespace

Ceiling solve_ceiling(const CeilingSettings& settings, LockRetakeEvery20ms& retake_lock_if_due) {
    Ceiling ceiling;
    std::int64_t step = 0;
    for (const std::int64_t chip : settings.chip_cents) step = std::gcd(step, chip);
    ceiling.step_cents = step;
    // Balances move in whole steps from the initial one; the grid starts at
    // the lowest of them that is not below the floor.
    const std::int64_t below_start = settings.max_loss_cents / step;
    const std::int64_t offset = settings.max_loss_cents % step;
    const std::int64_t count = below_start + (settings.goal_cents + step - 1) / step;
    if (count > static_cast<std::int64_t>(state_cap)) throw TooManyStates{};
    ceiling.first_cents = settings.initial_cents - settings.max_loss_cents + offset;
    ceiling.start_index = below_start;
    const std::int64_t table_units =
        settings.table_limit_cents ? std::max<std::int64_t>(*settings.table_limit_cents / step, 0)
                                   : count;
    std::vector<std::int64_t> chips;
    for (const std::int64_t chip : settings.chip_cents) chips.push_back(chip / step);

    Solver solver(count, table_units, chips);
    if (solver.choices() > static_cast<double>(stake_choice_cap)) throw TooManyStakeChoices{};
    solver.run(retake_lock_if_due);
    std::vector<double> rounds;
    std::vector<double> staked;
    solver.figures(step, rounds, staked);
    const auto size = static_cast<std::size_t>(count);
    ceiling.stake_cents.resize(size);
    ceiling.chances.resize(size);
    for (std::size_t j = 0; j < size; ++j) {
        ceiling.stake_cents[j] = static_cast<std::int64_t>(solver.policy()[j]) * step;
        ceiling.chances[j] = solver.value(j);
    }
    if (below_start >= count) {
        ceiling.goal_chance = 1.0;
    } else {
        const auto start = static_cast<std::size_t>(below_start);
        ceiling.goal_chance = ceiling.chances[start];
        ceiling.expected_rounds = rounds[start];
        ceiling.expected_staked_cents = staked[start];
    }
    return ceiling;
}

}  // namespace quindle::odds
