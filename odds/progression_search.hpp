// The best progressions of the live plan, proven by branch and bound: every
// progression of 1 to max_steps steps of 1 to max_stake base units is either
// priced exactly (the live plan's chain) or shown unable to beat the list by
// the bound of a shorter progression it begins with (progression_bound.hpp).
//
// Prefixes are taken best bound first. A taken prefix is priced, then its
// children (one more step of each size) are screened at once with the bound
// of the first iteration, which shares the prefix's walk and free values; a
// child above the list's threshold waits, and is iterated further when it is
// taken. The list is of plans a player tells apart:
// - a progression that plays exactly as a shorter one it begins with is that
//   one (folded; a prefix none of whose longer forms ever plays a further
//   step folds its whole subtree);
// - progressions that begin alike and differ only from a step on that a run
//   plays less than once in `rare_play` runs (measured on the progression up
//   to that step) are one row: its best, the count priced and their range.
// A row inside such a group only needs beating that row's best, which keeps
// near-copies from widening the search.
//
// The work can stop at any point (a deadline, or the lock's retake throwing) and
// go on later; what is open then bounds every progression not yet priced.
// Pure C++.
#pragma once

#include "live_chain.hpp"
#include "lock_retake.hpp"
#include "progression_grid.hpp"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace quindle::odds {

struct ProgressionSearchSettings {
    rules::LiveLimits<money::Amount> limits;  // amounts rounded as the live run rounds them
    money::Amount base_unit;                   // a whole number of cents
    std::uint32_t max_steps = 1;
    std::uint32_t max_stake = 1;
    std::uint32_t top = 1;
    std::size_t memory_budget = std::size_t{256} << 20;  // bytes of values kept for open prefixes
};

inline constexpr double rare_play = 0.01;

struct PricedPlan {
    std::vector<std::uint32_t> steps;
    double goal_chance = 0.0;
    double expected_rounds = 0.0;
    double expected_staked = 0.0;
    double expected_final_balance = 0.0;
    std::uint64_t states = 0;
    std::vector<double> plays_per_step;  // how often a run plays each step, on average
    std::uint64_t most_staked_units = 0;   // in one run of misses
};

struct PlanRow {
    std::vector<std::uint32_t> beginning;  // the steps its members share
    bool rare_tail = false;                // members differ after `beginning` (rarely played)
    PricedPlan best;
    double lowest_chance = 0.0;
    std::uint64_t taken = 0;     // prefixes taken, priced or not
    std::uint64_t priced = 0;              // members priced
};

struct SearchCounts {
    std::uint64_t taken = 0;     // prefixes taken, priced or not
    std::uint64_t priced = 0;
    std::uint64_t screened = 0;      // bounds worked out
    std::uint64_t open = 0;          // prefixes waiting
    std::uint64_t not_worked_out = 0;  // above the engine's caps when priced
    std::uint64_t folded_alike = 0;  // priced, and plays as a shorter one
    std::uint64_t passes = 0;        // iterations of the bound
    // Whole subtrees folded, by the depth of their root (index 0: depth 1):
    // each holds every progression that begins with its root.
    std::vector<std::uint64_t> folded_subtrees;
};

class ProgressionSearch {
public:
    using Clock = std::chrono::steady_clock;

    // Throws as ProgressionGrid does.
    explicit ProgressionSearch(const ProgressionSearchSettings& settings);

    // Works until the list is proven (true), `deadline` or `most_taken`
    // prefixes taken in this call (false: a budget of work that any machine
    // spends alike). The
    // lock's retake is called often and may throw: the search is then left as
    // it was before the prefix it was working on, and may run again.
    bool run(Clock::time_point deadline, std::uint64_t most_taken,
             LockRetakeEvery20ms& retake_lock_if_due);

    bool proven() const { return proven_; }
    // The search stopped at its memory budget: what is open is kept, not grown.
    bool out_of_memory() const { return out_of_memory_; }
    // The best chance found (nullopt: none priced yet), and the highest any
    // progression not yet priced could have.
    std::optional<double> best_chance() const;
    double upper_bound() const;
    // The rows, best first: ties to 12 decimals go to the shorter, then the
    // smaller stakes.
    std::vector<PlanRow> rows() const;
    const SearchCounts& counts() const { return counts_; }
    const ProgressionGrid& grid() const { return grid_; }

private:
    // The values a prefix was bounded with, kept while prefixes wait on them;
    // shared by the prefixes of a record that could not get values of its own.
    // Only the balances below the goal are kept: from there on every value is
    // 1. `free` was worked out from values at least the best, so with x it
    // gives a first iteration of a longer prefix that is still a bound.
    struct Values {
        std::vector<double> x, free;
        std::size_t* kept;  // the search's count of bytes kept
        Values(std::vector<double> values, std::vector<double> free_values,
               std::size_t below_goal, std::size_t* counter)
            : x(std::move(values)), free(std::move(free_values)), kept(counter) {
            x.resize(below_goal);
            x.shrink_to_fit();
            free.resize(below_goal);
            free.shrink_to_fit();
            *kept += (x.size() + free.size()) * sizeof(double);
        }
        // The values with the won balances after them, as the bounds read them.
        std::vector<double> full(std::size_t size) const {
            std::vector<double> values(size, 1.0);
            std::copy(x.begin(), x.end(), values.begin());
            return values;
        }
        ~Values() { *kept -= (x.size() + free.size()) * sizeof(double); }
        Values(const Values&) = delete;
        Values& operator=(const Values&) = delete;
    };
    struct Record {  // a prefix taken, kept while its children wait
        std::vector<std::uint32_t> steps;
        std::shared_ptr<const Values> values;  // at least the best of every waiting prefix
        std::int64_t group = -1;  // the row its longer forms belong to
        std::uint32_t waiting = 0;
    };
    // Prefixes waiting: the record's prefix and one more step of `lo` to `hi`
    // units (several: the bound of that range holds for each of them), or
    // (lo 0) the record's own prefix, put back after it was iterated.
    struct Open {
        double bound;
        std::uint32_t record;
        std::uint32_t lo;
        std::uint32_t hi;
        bool operator<(const Open& other) const {
            if (bound != other.bound) return bound < other.bound;
            return lo > other.lo;
        }
    };
    struct Priced {
        PricedPlan plan;
        std::uint64_t rounds_states = 0;
        double last_step_plays = 0.0;
        double wrap_plays = 0.0;
    };

    bool search_coarse(Clock::time_point deadline, LockRetakeEvery20ms& retake_lock_if_due);
    bool coarse_step(Clock::time_point deadline, LockRetakeEvery20ms& retake_lock_if_due);
    void seed(const std::vector<std::uint32_t>& steps, LockRetakeEvery20ms& retake_lock_if_due);
    void start_root(LockRetakeEvery20ms& retake_lock_if_due, Clock::time_point deadline);
    void take(const Open& open, bool diving, LockRetakeEvery20ms& retake_lock_if_due);
    void split(const Open& open, bool diving, LockRetakeEvery20ms& retake_lock_if_due);
    void wait_or_dive(std::vector<Open>& opens, bool diving);
    void expand_children(const std::vector<std::uint32_t>& steps, std::vector<double>& x,
                         std::vector<double>& free,
                         const std::shared_ptr<const Values>& inherited, std::int64_t group,
                         std::int32_t comes_up, double fixed_bound, bool diving);
    void wait(const Open& open);
    Priced price(const std::vector<std::uint32_t>& steps,
                 LockRetakeEvery20ms& retake_lock_if_due) const;
    void file(const PricedPlan& plan, std::int64_t row);
    std::int64_t row_of(const std::vector<std::uint32_t>& beginning, bool rare_tail);
    double threshold() const;
    double limit(std::int64_t group) const;
    std::uint32_t keep(const std::vector<std::uint32_t>& steps, std::vector<double>& x,
                       std::vector<double>& free,
                       const std::shared_ptr<const Values>& inherited, std::int64_t group);
    std::size_t held_bytes() const { return kept_bytes_ + heap_.size() * sizeof(Open); }
    void release(std::uint32_t record);
    void fold_subtrees(std::size_t depth, std::uint64_t count);

    ProgressionSearchSettings settings_;
    ProgressionGrid grid_;
    // Steps of many sizes: the same search over multiples of a coarser unit
    // first, whose best rows are priced here to start the list high.
    std::vector<std::uint32_t> coarse_factors_;  // still to search, the last first
    std::unique_ptr<ProgressionSearch> coarse_;
    bool coarse_done_ = false;
    std::set<std::vector<std::uint32_t>> seeded_;
    std::vector<double> root_x_;
    std::shared_ptr<const Values> root_values_;
    bool root_done_ = false;
    double root_bound_ = 1.0;
    double unpriced_bound_ = 0.0;  // the highest bound of a prefix the engine could not price
    bool proven_ = false;
    bool out_of_memory_ = false;
    std::optional<Open> dive_;  // the next prefix of a dive along the best children

    std::vector<Record> records_;
    std::vector<std::uint32_t> free_records_;
    std::size_t kept_bytes_ = 0;
    std::vector<Open> heap_;  // a max-heap by bound

    std::vector<PlanRow> rows_;
    std::map<std::pair<std::vector<std::uint32_t>, bool>, std::int64_t> row_index_;
    std::multiset<double> row_chances_;
    SearchCounts counts_;
};

}  // namespace quindle::odds
