/*
 * Bounds from above the chance that a progression with a given prefix reaches the goal, by value
 * iteration over two arrays indexed by balance: x, the worth at the prefix's first step, and free,
 * the worth when any stake may follow. A hit reads x higher up and a miss reads free lower down,
 * so the order of the sweeps matters. Iteration can start from linear_bound or a shorter prefix's
 * x; refine lowers it, and walk_prefix with extended_bound then prices one more step without a
 * pass. An x passed in must already be a bound, with 1.0 from grid.balances() on.
 */
#include "progression_bound.hpp"

#include <algorithm>

namespace quindle::odds {
namespace {

// The best of staking k = lo..hi units at j (0 when none): a hit worth
// hit[j + 2k], a miss free[j - k]. Four running maxima, so that the loop is
// not one chain of dependent comparisons (the order of a maximum is moot).
inline double best_stake(const double* hit, const double* free, std::int32_t j,
                         std::uint32_t lo, std::uint32_t hi) {
    // The indices j + 2 * hi and j - hi are not checked here, so hi must be placeable at j. With
    // lo above hi both loops are skipped and the result is 0.
    double best[4] = {0.0, 0.0, 0.0, 0.0};
    const double* up = hit + j;
    const double* down = free + j;
    auto k = static_cast<std::int32_t>(lo);
    const auto last = static_cast<std::int32_t>(hi);
    for (; k + 3 <= last; k += 4) {
        for (int lane = 0; lane < 4; ++lane) {
            const double v = hit_chance * up[2 * (k + lane)] + miss_chance * down[-(k + lane)];
            best[lane] = std::max(best[lane], v);
        }
    }
    // The stakes left over from the blocks of four: for lo 1 and hi 6 the block takes 1 to 4, this
    // loop 5 and 6.
    for (; k <= last; ++k) {
        best[0] = std::max(best[0], hit_chance * up[2 * k] + miss_chance * down[-k]);
    }
    return std::max(std::max(best[0], best[1]), std::max(best[2], best[3]));
}

}  // namespace

BalanceValues linear_bound(const ProgressionGrid& grid) {
    // Entries from grid.balances() on keep this 1.0; a hit that reaches the goal reads them.
    BalanceValues x(grid.value_size(), 1.0);
    const auto span = static_cast<double>(grid.target_cents() - grid.floor_cents());
    for (std::int32_t j = 0; j < grid.balances(); ++j) {
        // Measured from the floor, not from balance 0 of the grid: with a loss limit of 250 cents,
        // a goal of 250 and a unit of 100, balance 0 lies 50 cents above the floor and gets 50 /
        // 500 = 0.1.
        const auto above = static_cast<double>(grid.cents_at(j) - grid.floor_cents());
        x[static_cast<std::size_t>(j)] = std::min(1.0, above / span);
    }
    return x;
}

void free_values(const ProgressionGrid& grid, const BalanceValues& x, BalanceValues& free,
                 LockRetakeEvery20ms& retake_lock_if_due) {
    const std::int32_t count = grid.balances();
    free.resize(static_cast<std::size_t>(count));
    const double* hit = x.data();
    double* value = free.data();
    // Upwards only: value[j] reads value[j - k] with k at least 1, which must be worked out
    // already.
    for (std::int32_t j = 0; j < count; ++j) {
        if ((j & 4095) == 4095) retake_lock_if_due();
        const std::uint32_t most = grid.worth_trying(j);
        value[j] = best_stake(hit, value, j, 1, most);
    }
}

namespace {

// The best of a step anywhere in `range` at j, then free: a stake beyond the
// first that reaches the goal with one hit wins the same and leaves less.
inline double best_in_range(const ProgressionGrid& grid, StepRange range, std::int32_t j,
                            const double* x, const double* free) {
    const std::uint32_t most = std::min(range.hi, grid.most_units(j));
    if (most < range.lo) return 0.0;  // none of them can be placed: the run ends
    // A lo above worth_trying is still tried, alone. With 100 balances and j = 90 at most 5 units
    // are worth trying, so a placeable range 8..20 tries just 8, and 3..20 tries 3 to 5.
    const std::uint32_t last = std::max(range.lo, std::min(most, grid.worth_trying(j)));
    return best_stake(x, free, j, range.lo, last);
}

// The prefix from hub j.
inline double hub_value(const ProgressionGrid& grid, const std::vector<std::uint32_t>& steps,
                        StepRange range, std::int32_t j, const double* x, const double* free) {
    double value = 0.0;
    double weight = 1.0;
    // For steps 1, 2 this sums 12/37 * x[j + 2] and 25/37 * 12/37 * x[j + 3]; what follows the
    // misses then counts (25/37)^2 at balance j - 3.
    for (const std::uint32_t units : steps) {
        if (!grid.placeable(j, units)) return value;
        value += weight * hit_chance * x[j + 2 * static_cast<std::int32_t>(units)];
        weight *= miss_chance;
        j -= static_cast<std::int32_t>(units);
    }
    if (range.lo > 0) return value + weight * best_in_range(grid, range, j, x, free);
    return value + weight * free[j];
}

}  // namespace

void hub_values(const ProgressionGrid& grid, const std::vector<std::uint32_t>& steps,
                StepRange range, const BalanceValues& x, const BalanceValues& free,
                BalanceValues& out) {
    // `out` must be a different vector from x: jumped() needs each value worked out from the old x
    // alone.
    out.resize(x.size());
    const std::int32_t count = grid.balances();
    for (std::int32_t j = 0; j < count; ++j) {
        out[static_cast<std::size_t>(j)] =
            hub_value(grid, steps, range, j, x.data(), free.data());
    }
    std::fill(out.begin() + count, out.end(), 1.0);
}

double iterate_in_place(const ProgressionGrid& grid, const std::vector<std::uint32_t>& steps,
                        StepRange range, BalanceValues& x, BalanceValues& free,
                        LockRetakeEvery20ms& retake_lock_if_due) {
    double fell = 0.0;
    const std::int32_t count = grid.balances();
    free.resize(static_cast<std::size_t>(count));
    double* hit = x.data();
    double* value = free.data();
    for (std::int32_t j = 0; j < count; ++j) {
        if ((j & 4095) == 4095) retake_lock_if_due();
        const std::uint32_t most = grid.worth_trying(j);
        // Before the hub value, which reads free[j] itself when there are no steps and no range.
        value[j] = best_stake(hit, value, j, 1, most);
        const double updated = hub_value(grid, steps, range, j, hit, value);
        fell = std::max(fell, hit[j] - updated);
        hit[j] = updated;
    }
    // Hits lead up: a pass from the top down carries the new values of the
    // balances above to those below before the next pass.
    for (std::int32_t j = count; j-- > 0;) {
        // Uses the free values of the upward sweep. They came from an x at least as high as the
        // present one, so they are still bounds, only less tight.
        const double updated = hub_value(grid, steps, range, j, hit, value);
        fell = std::max(fell, hit[j] - updated);
        hit[j] = updated;
    }
    // The largest fall in a single update, not the sum of both sweeps; a rise counts as 0.
    return fell;
}

namespace {

// z = x - factor * (previous - x), and whether one iteration from z stays at
// or below z; if so, x becomes that iteration.
bool jumped(const ProgressionGrid& grid, const std::vector<std::uint32_t>& steps,
            StepRange range, BalanceValues& x, const BalanceValues& previous, double factor,
            BalanceValues& free, LockRetakeEvery20ms& retake_lock_if_due) {
    const auto count = static_cast<std::size_t>(grid.balances());
    BalanceValues ahead(x);
    for (std::size_t j = 0; j < count; ++j) {
        // With previous 0.50, x 0.48 and factor 4 this tries 0.40. The tail of won balances keeps
        // the 1.0 copied from x.
        ahead[j] = std::max(0.0, x[j] - factor * (previous[j] - x[j]));
    }
    BalanceValues ahead_free;
    free_values(grid, ahead, ahead_free, retake_lock_if_due);
    BalanceValues next;
    hub_values(grid, steps, range, ahead, ahead_free, next);
    for (std::size_t j = 0; j < count; ++j) {
        // One rise anywhere means the guess may lie below the best value, so it is dropped, with x
        // and free left as they were.
        if (next[j] > ahead[j]) return false;
    }
    x.swap(next);
    free.swap(ahead_free);
    return true;
}

}  // namespace

int refine(const ProgressionGrid& grid, const std::vector<std::uint32_t>& steps,
           StepRange range, std::int32_t start, BalanceValues& x, BalanceValues& free,
           double below, double settled, int most, LockRetakeEvery20ms& retake_lock_if_due) {
    const auto at = static_cast<std::size_t>(start);
    BalanceValues previous;
    double last_move = 0.0;
    int passes = 0;
    // If the start value is already under `below`, no pass is made and x and free stay untouched.
    while (passes < most && x[at] >= below) {
        retake_lock_if_due();
        previous = x;
        const double fell = iterate_in_place(grid, steps, range, x, free, retake_lock_if_due);
        ++passes;
        if (fell <= settled) break;
        const double move = previous[at] - x[at];
        // The moves shrink about geometrically: jump to where they lead.
        const double ratio = last_move > 0.0 ? move / last_move : 0.0;
        last_move = move;
        // Moves shrinking by r have move * r / (1 - r) still to go, of which the jump takes 0.9.
        // After moves of 0.02 and 0.01 r is 0.5 and the start value is tried 0.009 lower. The
        // limits on r leave out jumps too short to pay and those where 1 / (1 - r) blows up.
        if (passes % 4 == 0 && ratio > 0.05 && ratio < 0.995) {
            if (jumped(grid, steps, range, x, previous, 0.9 * ratio / (1.0 - ratio), free,
                       retake_lock_if_due)) {
                ++passes;
                // The move across a jump says nothing of the rate, so two ordinary passes must
                // follow before a ratio exists again.
                last_move = 0.0;
            }
        }
    }
    return passes;
}

PrefixBounds prefix_bounds(const ProgressionGrid& grid, const std::vector<std::uint32_t>& steps,
                           LockRetakeEvery20ms& retake_lock_if_due) {
    PrefixBounds bounds;
    const std::int32_t start = grid.start();
    // A start at or beyond the goal has no entry below the won ones; both bounds stay 1.0.
    if (start >= grid.balances()) return bounds;
    constexpr double settled = 1e-15;
    constexpr int most = 1'000'000;
    BalanceValues ceiling = linear_bound(grid);
    BalanceValues free;
    for (int pass = 0; pass < most; ++pass) {
        // With no steps and no range the hub value is the free value itself, so this settles on
        // the best of any stake per balance.
        if (iterate_in_place(grid, {}, {}, ceiling, free, retake_lock_if_due) <= settled) break;
    }
    const PrefixWalk walk = walk_prefix(grid, steps, start, ceiling);
    bounds.ceiling_after =
        walk.hits +
        (walk.after < 0 ? 0.0 : walk.all_missed * ceiling[static_cast<std::size_t>(walk.after)]);
    // A sound start: free choice everywhere is worth at least as much as being held to the prefix
    // first.
    BalanceValues x = ceiling;
    for (int pass = 0; pass < most; ++pass) {
        if (iterate_in_place(grid, steps, {}, x, free, retake_lock_if_due) <= settled) break;
    }
    bounds.free_after = x[static_cast<std::size_t>(start)];
    return bounds;
}

PrefixWalk walk_prefix(const ProgressionGrid& grid, const std::vector<std::uint32_t>& steps,
                       std::int32_t from, const BalanceValues& x) {
    PrefixWalk walk;
    std::int32_t j = from;
    for (const std::uint32_t units : steps) {
        // hits and all_missed then cover just the steps that were placed.
        if (!grid.placeable(j, units)) return walk;  // after stays -1
        walk.hits += walk.all_missed * hit_chance * x[static_cast<std::size_t>(j) + 2 * units];
        walk.all_missed *= miss_chance;
        j -= static_cast<std::int32_t>(units);
    }
    walk.after = j;
    return walk;
}

double extended_bound(const ProgressionGrid& grid, const PrefixWalk& walk, std::uint32_t units,
                      const BalanceValues& x, const BalanceValues& free) {
    const std::int32_t j = walk.after;
    // The test for -1 comes first, since j is an index from there on. A step that cannot be placed
    // adds nothing to the hits before it.
    if (j < 0 || !grid.placeable(j, units)) return walk.hits;
    return walk.hits +
           walk.all_missed * (hit_chance * x[static_cast<std::size_t>(j) + 2 * units] +
                              miss_chance * free[static_cast<std::size_t>(j) - units]);
}

}  // namespace quindle::odds

namespace quindle::odds {

double extended_bound(const ProgressionGrid& grid, const PrefixWalk& walk, StepRange range,
                      const BalanceValues& x, const BalanceValues& free) {
    const std::int32_t j = walk.after;
    if (j < 0) return walk.hits;
    // best_in_range gives 0 when no stake of the range can be placed, which leaves walk.hits, as
    // in the overload for a single step.
    return walk.hits + walk.all_missed * best_in_range(grid, range, j, x.data(), free.data());
}

}  // namespace quindle::odds
