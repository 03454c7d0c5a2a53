// An upper bound on the chance of every progression that begins with a
// prefix, of any length. After the prefix's steps, let the player choose any
// stake per balance until the next hit, which sends the run back to the
// prefix's first step: a progression that begins with the prefix is one way
// of choosing (its later steps, and the wrap after its last, depend only on
// the misses since the hit), and the best way over all such choices is one
// stake per balance. So the best value x(j) of this decision problem at each
// hub balance j, taken at the start, bounds them all.
//
// x is found by value iteration from above: from any x that is at least the
// best value at every balance (all ones, or the bound of a shorter prefix,
// whose choices include the longer one's), each iteration gives again such an
// x, lower or equal, so the search may stop iterating at any point and still
// hold a sound bound. Pure C++.
#pragma once

#include "lock_retake.hpp"
#include "progression_grid.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quindle::odds {

inline constexpr double hit_chance = 12.0 / 37.0;
inline constexpr double miss_chance = 25.0 / 37.0;

// Values per balance, won (1.0) from grid.balances() on.
using BalanceValues = std::vector<double>;

// A further step of the prefix that may be any size from `lo` to `hi` units,
// chosen per balance: its bound is at least that of each of those prefixes,
// so one bound can leave out a whole range of them. lo 0: no such step.
struct StepRange {
    std::uint32_t lo = 0;
    std::uint32_t hi = 0;
};

// A bound to start from: every round loses 1/37 of its stake on average and a
// run never ends below the floor, so the balance above the floor is a
// supermartingale; a run reaches the goal with a chance of at most
// (balance - floor) / (goal - floor), and one iteration from these values
// gives no higher ones.
BalanceValues linear_bound(const ProgressionGrid& grid);

// free[j]: the best a balance can do that is free to stake any units worth
// trying, each hit then worth x, each miss free again. Misses go down, so one
// pass from the floor up solves it for the given x. It lets the lock be
// retaken every few thousand balances.
void free_values(const ProgressionGrid& grid, const BalanceValues& x, BalanceValues& free,
                 LockRetakeEvery20ms& retake_lock_if_due);

// out[j] for every hub j: the prefix `steps` played from j, a hit worth x, and
// after the last step's miss the free value there. A step that cannot be
// placed ends the run there (worth 0).
void hub_values(const ProgressionGrid& grid, const std::vector<std::uint32_t>& steps,
                StepRange range, const BalanceValues& x, const BalanceValues& free,
                BalanceValues& out);

// One pass of the iteration in place, from the floor up: each balance's free
// value and hub value from the values as they stand, the lower ones already
// new (a Gauss-Seidel pass: every value stays at least the best, and it
// settles in fewer passes). `free` is worked out afresh.
// Returns the most any value fell.
double iterate_in_place(const ProgressionGrid& grid, const std::vector<std::uint32_t>& steps,
                        StepRange range, BalanceValues& x, BalanceValues& free,
                        LockRetakeEvery20ms& retake_lock_if_due);

// Iterates x (values at least the best everywhere) down until its value at
// `start` is below `below`, no value moves by more than `settled` in a pass,
// or `most` passes are done; returns the passes made. Now and then it tries a jump
// ahead along the last pass's steps, kept only when one iteration from there
// does not rise anywhere: values with that property are at least the best
// (the iteration from them falls to it), so every value stays a bound.
int refine(const ProgressionGrid& grid, const std::vector<std::uint32_t>& steps,
           StepRange range, std::int32_t start, BalanceValues& x, BalanceValues& free,
           double below, double settled, int most, LockRetakeEvery20ms& retake_lock_if_due);

// Both bounds of a prefix at the start, each iterated until it settles: the
// weaker one plays the prefix with a hit worth the ceiling x of any stake per
// balance, and after its last miss that ceiling again; the other is the
// decision problem above. For the tests of the bound.
struct PrefixBounds {
    double ceiling_after = 1.0;
    double free_after = 1.0;
};
PrefixBounds prefix_bounds(const ProgressionGrid& grid, const std::vector<std::uint32_t>& steps,
                           LockRetakeEvery20ms& retake_lock_if_due);

// The prefix played from the start balance alone: what its hits are worth,
// the chance of missing every step, and the balance then (-1: a step could
// not be placed, so the run has ended).
struct PrefixWalk {
    double hits = 0.0;
    double all_missed = 1.0;
    std::int32_t after = -1;
};
PrefixWalk walk_prefix(const ProgressionGrid& grid, const std::vector<std::uint32_t>& steps,
                       std::int32_t from, const BalanceValues& x);

// The bound at the start of the prefix with one more step of `units`, from
// the walk of the prefix and the (x, free) it was bounded with: the first
// iteration of that longer prefix, at the start only.
double extended_bound(const ProgressionGrid& grid, const PrefixWalk& walk, std::uint32_t units,
                      const BalanceValues& x, const BalanceValues& free);

// The same for a further step anywhere in `range`: the highest of theirs.
double extended_bound(const ProgressionGrid& grid, const PrefixWalk& walk, StepRange range,
                      const BalanceValues& x, const BalanceValues& free);

}  // namespace quindle::odds
