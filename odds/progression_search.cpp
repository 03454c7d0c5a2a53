#include "progression_search.hpp"

#include "engine_limits.hpp"
#include "live_solve.hpp"
#include "progression_bound.hpp"
#include "progression_play.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace quindle::odds {
namespace {

// A bound this close to what it must beat is not trusted to be below it: the
// iterations round, and chances equal to 12 decimals are a tie that the
// shorter or smaller progression wins, so a tied one must still be looked at.
constexpr double tie_margin = 2e-12;
// A taken prefix is iterated until its bound moves by less than this: tight
// enough that its children's screening prunes well.
constexpr double settled_bound = 1e-6;
constexpr int most_iterations = 200;
constexpr int root_iterations = 20'000;
// Where steps come in more than twice this many sizes, coarse searches go
// first: over multiples of each unit that leaves 30 to 60 sizes (a good plan
// in one unit may be none in another: 100,50,180,270 is in tens, not eights),
// each taking at most this many prefixes (a budget every machine spends alike).
constexpr std::uint32_t coarse_sizes = 60;
constexpr std::uint64_t coarse_prefixes = 5'000;

double rounded12(double chance) { return std::round(chance * 1e12) / 1e12; }

// The tie rule: the higher chance to 12 decimals, then the shorter, then the
// smaller stakes step by step.
bool ranks_before(const PricedPlan& a, const PricedPlan& b) {
    const double ra = rounded12(a.goal_chance);
    const double rb = rounded12(b.goal_chance);
    if (ra != rb) return ra > rb;
    if (a.steps.size() != b.steps.size()) return a.steps.size() < b.steps.size();
    return a.steps < b.steps;
}


}  // namespace

ProgressionSearch::ProgressionSearch(const ProgressionSearchSettings& settings)
    : settings_(settings),
      grid_(settings.limits, settings.base_unit, settings.max_stake),
      root_x_(linear_bound(grid_)) {
    counts_.folded_subtrees.assign(settings.max_steps, 0);
    for (std::uint32_t factor = settings.max_stake / coarse_sizes;
         factor >= 2 && factor <= settings.max_stake / (coarse_sizes / 2); ++factor) {
        coarse_factors_.push_back(factor);
    }
    coarse_done_ = coarse_factors_.empty();
    if (grid_.start() >= grid_.balances()) root_bound_ = 1.0;
}

std::optional<double> ProgressionSearch::best_chance() const {
    if (rows_.empty()) return std::nullopt;
    double best = 0.0;
    for (const PlanRow& row : rows_) best = std::max(best, row.best.goal_chance);
    return best;
}

double ProgressionSearch::upper_bound() const {
    const std::optional<double> best = best_chance();
    if (proven_) return best.value_or(0.0);
    double upper = best.value_or(0.0);
    if (!root_done_) upper = std::max(upper, root_bound_);
    if (!heap_.empty()) upper = std::max(upper, heap_.front().bound);
    if (dive_) upper = std::max(upper, dive_->bound);  // the next of a dive waits apart
    return std::max(upper, unpriced_bound_);
}

double ProgressionSearch::threshold() const {
    if (row_chances_.size() < settings_.top) return -1.0;
    return *std::prev(row_chances_.end(), static_cast<std::ptrdiff_t>(settings_.top));
}

double ProgressionSearch::limit(std::int64_t group) const {
    const double theta = threshold();
    if (group < 0) return theta;
    return std::max(theta, rows_[static_cast<std::size_t>(group)].best.goal_chance);
}

bool ProgressionSearch::run(Clock::time_point deadline, std::uint64_t most_taken,
                            LockRetakeEvery20ms& retake_lock_if_due) {
    if (proven_) return true;
    if (!coarse_done_ && !search_coarse(deadline, retake_lock_if_due)) return false;
    if (!root_done_) {
        start_root(retake_lock_if_due, deadline);
        if (!root_done_) return false;
    }
    // At least one prefix a call, so that a caller's slices always get somewhere.
    for (std::uint64_t taken = 0; dive_ || !heap_.empty(); ++taken) {
        if (taken >= most_taken || out_of_memory_) return false;
        if (taken > 0 && Clock::now() >= deadline) return false;
        retake_lock_if_due();
        const bool diving = dive_.has_value();
        Open open;
        if (diving) {
            open = *dive_;
            dive_.reset();
        } else {
            std::pop_heap(heap_.begin(), heap_.end());
            open = heap_.back();
            heap_.pop_back();
        }
        try {
            ++counts_.taken;
            take(open, diving, retake_lock_if_due);
        } catch (...) {
            wait(open);  // as it was: the prefix waits again
            throw;
        }
        counts_.open = heap_.size() + (dive_ ? 1 : 0);
    }
    counts_.open = 0;
    proven_ = unpriced_bound_ < threshold() - tie_margin || counts_.not_worked_out == 0;
    return proven_;
}

void ProgressionSearch::wait(const Open& open) {
    heap_.push_back(open);
    std::push_heap(heap_.begin(), heap_.end());
    // Waiting prefixes alone past the budget: the search stops growing here.
    if (heap_.size() * sizeof(Open) > settings_.memory_budget) out_of_memory_ = true;
}

// The coarse searches, one after the other and slice by slice as this one;
// once each is done its rows start this list. False while they still work.
bool ProgressionSearch::search_coarse(Clock::time_point deadline,
                                      LockRetakeEvery20ms& retake_lock_if_due) {
    while (!coarse_factors_.empty()) {
        if (!coarse_step(deadline, retake_lock_if_due)) return false;
    }
    coarse_done_ = true;
    return true;
}

bool ProgressionSearch::coarse_step(Clock::time_point deadline,
                                    LockRetakeEvery20ms& retake_lock_if_due) {
    const std::uint32_t factor = coarse_factors_.back();
    if (!coarse_) {
        ProgressionSearchSettings coarse = settings_;
        coarse_factors_.pop_back();  // until it is made: one the engine refuses is none
        const double unit = static_cast<double>(grid_.unit_cents() * factor) / 100.0;
        coarse.base_unit = money::Amount{.value = unit, .is_int = settings_.base_unit.is_int};
        if (coarse.base_unit.is_int) coarse.base_unit = money::whole(static_cast<long long>(unit));
        coarse.max_stake = settings_.max_stake / factor;
        coarse.memory_budget = settings_.memory_budget / 4;
        try {
            coarse_ = std::make_unique<ProgressionSearch>(coarse);
        } catch (const TooManyStates&) {
            return true;
        } catch (const money::LeftExactRange&) {
            return true;
        }
        coarse_factors_.push_back(factor);
    }
    const std::uint64_t left = coarse_prefixes - std::min(coarse_prefixes, coarse_->counts().taken);
    const bool finished = left == 0 || coarse_->out_of_memory() ||
                          coarse_->run(deadline, left, retake_lock_if_due) ||
                          coarse_->counts().taken >= coarse_prefixes || coarse_->out_of_memory();
    if (!finished) return false;
    for (const PlanRow& row : coarse_->rows()) {
        std::vector<std::uint32_t> steps = row.best.steps;
        for (std::uint32_t& units : steps) units *= factor;
        seed(steps, retake_lock_if_due);
    }
    coarse_.reset();
    coarse_factors_.pop_back();
    return true;
}

// Files a progression found elsewhere into the row the tree would file it
// in, so that it raises the list's threshold from the start; the tree files
// it no second time.
void ProgressionSearch::seed(const std::vector<std::uint32_t>& steps,
                             LockRetakeEvery20ms& retake_lock_if_due) {
    if (steps.size() > settings_.max_steps || seeded_.contains(steps)) return;
    try {
        Priced priced = price(steps, retake_lock_if_due);
        const GridPlay play = play_on_grid(grid_, steps);
        // only plans of their own: a step that is never placed, or a shorter form
        // that plays alike, is the tree's to fold
        if (priced.last_step_plays == 0.0) return;
        if (shortest_alike(grid_, steps, play.hubs) < steps.size()) return;
        std::int64_t row = -1;
        for (std::size_t i = 2; i < steps.size() && row < 0; ++i) {
            const std::vector<std::uint32_t> beginning(steps.begin(),
                                                       steps.begin() + static_cast<std::ptrdiff_t>(i));
            if (price(beginning, retake_lock_if_due).last_step_plays < rare_play) {
                row = row_of({beginning.begin(), beginning.end() - 1}, true);
            }
        }
        if (row < 0 && steps.size() >= 2 && priced.last_step_plays < rare_play) {
            row = row_of({steps.begin(), steps.end() - 1}, true);
        }
        if (row < 0) row = row_of(steps, priced.wrap_plays < rare_play);
        priced.plan.most_staked_units = most_staked_in_a_streak(grid_, steps, play.hubs);
        ++counts_.priced;
        file(priced.plan, row);
        seeded_.insert(steps);
    } catch (const TooManyStates&) {
    } catch (const TooMuchWork&) {
    }
}

// The bound before any step: any stake per balance from the start (the
// ceiling with whole units), iterated down from the linear bound.
void ProgressionSearch::start_root(LockRetakeEvery20ms& retake_lock_if_due,
                                   Clock::time_point deadline) {
    const std::int32_t start = grid_.start();
    if (start >= grid_.balances()) {
        // Won before any bet: every progression plays alike; the first stands for all.
        root_done_ = true;
        std::vector<double> none;
        std::vector<double> no_free;
        expand_children({}, none, no_free, nullptr, -1, 0, 1.0, false);
        return;
    }
    std::vector<double> free;
    for (int iteration = 0; iteration < root_iterations; ++iteration) {
        if (iteration > 0 && Clock::now() >= deadline) return;
        retake_lock_if_due();
        const double fell = iterate_in_place(grid_, {}, {}, root_x_, free, retake_lock_if_due);
        root_bound_ = root_x_[static_cast<std::size_t>(start)];
        if (fell <= settled_bound) break;
    }
    free_values(grid_, root_x_, free, retake_lock_if_due);
    root_done_ = true;
    std::vector<double> x = root_x_;
    // The start is the only balance the first step comes up at. A dive along
    // the best children first finds a good list to prune with.
    expand_children({}, x, free, nullptr, -1, start, 0.0, true);
}

void ProgressionSearch::fold_subtrees(std::size_t depth, std::uint64_t count) {
    if (depth >= 1 && depth <= counts_.folded_subtrees.size()) {
        counts_.folded_subtrees[depth - 1] += count;
    }
}

// Screens every one-step-longer form of `steps` and keeps those that may beat
// the list. `comes_up` is the most balance a further step comes up at when it
// is never placed: a further step that fits nowhere there is never placed, so
// all such forms play alike (the run ends there) and the first stands for
// them; when the prefix's own first step does not fit there either, they play
// as the prefix itself and all of them fold.
void ProgressionSearch::expand_children(const std::vector<std::uint32_t>& steps,
                                        std::vector<double>& x,
                                        std::vector<double>& free,
                                        const std::shared_ptr<const Values>& inherited,
                                        std::int64_t group,
                                        std::int32_t comes_up, double fixed_bound,
                                        bool diving) {
    const std::size_t depth = steps.size();
    const std::uint32_t most = settings_.max_stake;
    const bool won_at_start = x.empty();
    // The most units a further step can be placed with, anywhere it comes up.
    const std::uint32_t fits =
        comes_up >= 0 && !won_at_start ? std::min(most, grid_.most_units(comes_up)) : 0;
    const bool first_fits = !steps.empty() && fits > 0 && grid_.placeable(comes_up, steps[0]);
    std::uint32_t screened_up_to = fits;
    if (fits < most) {
        const bool stands_for_prefix = !steps.empty() && !first_fits;
        if (stands_for_prefix) {
            fold_subtrees(depth + 1, most - fits);
        } else {
            fold_subtrees(depth + 1, most - fits - 1);
            screened_up_to = fits + 1;
        }
    }
    if (screened_up_to == 0) return;
    const double lim = limit(group);
    PrefixWalk walk;
    if (!won_at_start) walk = walk_prefix(grid_, steps, grid_.start(), x);
    // Each run of neighbours that may beat the list waits as one range, bounded
    // by its best: siblings lie close, and one bound often leaves out the lot.
    std::vector<Open> runs;
    for (std::uint32_t units = 1; units <= screened_up_to; ++units) {
        const double bound =
            won_at_start ? fixed_bound : extended_bound(grid_, walk, units, x, free);
        ++counts_.screened;
        if (bound < lim - tie_margin) continue;
        // the stand-in for the forms never placed is a plan of its own
        const bool joins = !runs.empty() && runs.back().hi + 1 == units && units <= fits;
        if (joins) {
            runs.back().hi = units;
            runs.back().bound = std::max(runs.back().bound, bound);
        } else {
            runs.push_back(Open{.bound = bound, .record = 0, .lo = units, .hi = units});
        }
    }
    if (runs.empty()) return;
    const std::uint32_t record = keep(steps, x, free, inherited, group);
    records_[record].waiting = static_cast<std::uint32_t>(runs.size());
    for (Open& run : runs) run.record = record;
    wait_or_dive(runs, diving);
}

// Puts the opens in the heap; on a dive, the best goes on next instead.
void ProgressionSearch::wait_or_dive(std::vector<Open>& opens, bool diving) {
    std::optional<Open> best;
    for (const Open& open : opens) {
        if (diving && (!best || best->bound < open.bound)) {
            if (best) wait(*best);
            best = open;
        } else {
            wait(open);
        }
    }
    if (diving) dive_ = best;
}

// A range of further steps: its own bound (a further step chosen per balance
// among them) iterated down; what may still beat the list is halved.
void ProgressionSearch::split(const Open& open, bool diving,
                              LockRetakeEvery20ms& retake_lock_if_due) {
    const Record& parent = records_[open.record];
    const std::int64_t group = parent.group;
    const double lim = limit(group);
    const StepRange range{.lo = open.lo, .hi = open.hi};
    const std::vector<std::uint32_t> steps = parent.steps;
    const std::shared_ptr<const Values> inherited = parent.values;
    std::vector<double> x;
    std::vector<double> free;
    hub_values(grid_, steps, range, inherited->full(grid_.value_size()), inherited->free, x);
    counts_.passes += static_cast<std::uint64_t>(
        refine(grid_, steps, range, grid_.start(), x, free, lim - tie_margin, settled_bound,
               most_iterations, retake_lock_if_due));
    const auto start = static_cast<std::size_t>(grid_.start());
    if (x[start] < lim - tie_margin) {
        release(open.record);
        return;
    }
    free_values(grid_, x, free, retake_lock_if_due);

    // From here on nothing throws but memory.
    const PrefixWalk walk = walk_prefix(grid_, steps, grid_.start(), x);
    // Each step of the range bounded again with the range's own values: the
    // runs of those that may still beat the list wait, a whole range in halves.
    std::vector<Open> halves;
    for (std::uint32_t units = open.lo; units <= open.hi; ++units) {
        const double bound = std::min(x[start], extended_bound(grid_, walk, units, x, free));
        ++counts_.screened;
        if (bound < lim - tie_margin) continue;
        if (!halves.empty() && halves.back().hi + 1 == units) {
            halves.back().hi = units;
            halves.back().bound = std::max(halves.back().bound, bound);
        } else {
            halves.push_back(Open{.bound = bound, .record = 0, .lo = units, .hi = units});
        }
    }
    if (halves.size() == 1 && halves[0].lo == open.lo && halves[0].hi == open.hi) {
        const std::uint32_t middle = open.lo + (open.hi - open.lo) / 2;
        halves = {Open{.bound = 0.0, .record = 0, .lo = open.lo, .hi = middle},
                  Open{.bound = 0.0, .record = 0, .lo = middle + 1, .hi = open.hi}};
        for (Open& half : halves) {
            half.bound = std::min(x[start], extended_bound(grid_, walk, StepRange{half.lo, half.hi},
                                                         x, free));
        }
    }
    release(open.record);
    if (halves.empty()) return;
    const std::uint32_t record = keep(steps, x, free, inherited, group);
    records_[record].waiting = static_cast<std::uint32_t>(halves.size());
    for (Open& half : halves) half.record = record;
    wait_or_dive(halves, diving);
}

// Keeps `x` for the prefix's waiting children, or within the memory budget
// no more, the values it inherited (those of a shorter prefix are at least
// its own best too; its children start further off).
std::uint32_t ProgressionSearch::keep(const std::vector<std::uint32_t>& steps,
                                      std::vector<double>& x, std::vector<double>& free,
                                      const std::shared_ptr<const Values>& inherited,
                                      std::int64_t group) {
    std::uint32_t id;
    if (!free_records_.empty()) {
        id = free_records_.back();
        free_records_.pop_back();
    } else {
        id = static_cast<std::uint32_t>(records_.size());
        records_.emplace_back();
    }
    Record& r = records_[id];
    r.steps = steps;
    const std::size_t more = 2 * static_cast<std::size_t>(grid_.balances()) * sizeof(double);
    if (!inherited || held_bytes() + more <= settings_.memory_budget) {
        r.values = std::make_shared<const Values>(
            std::move(x), std::move(free), static_cast<std::size_t>(grid_.balances()),
            &kept_bytes_);
    } else {
        r.values = inherited;
    }
    r.group = group;
    r.waiting = 0;
    return id;
}

void ProgressionSearch::release(std::uint32_t record) {
    Record& r = records_[record];
    if (--r.waiting > 0) return;
    r.steps = {};
    r.values.reset();
    free_records_.push_back(record);
}

ProgressionSearch::Priced ProgressionSearch::price(
    const std::vector<std::uint32_t>& steps, LockRetakeEvery20ms& retake_lock_if_due) const {
    std::vector<money::Amount> amounts;
    amounts.reserve(steps.size());
    for (const std::uint32_t units : steps) amounts.push_back(money::whole(units));
    const LiveChain chain = enumerate_live_chain(
        settings_.limits, money::round2(settings_.limits.initial_balance), settings_.base_unit,
        amounts);
    LiveSolution solution = solve_live_chain(chain, retake_lock_if_due);
    if (chain.start < 0) solution.absorbed[static_cast<std::size_t>(-1 - chain.start)] = 1.0;

    Priced priced;
    PricedPlan& plan = priced.plan;
    plan.steps = steps;
    plan.plays_per_step.assign(steps.size(), 0.0);
    const auto last = static_cast<std::uint32_t>(steps.size() - 1);
    for (std::uint32_t t = 0; t < chain.transient_count; ++t) {
        const double visits = solution.visits[t];
        plan.expected_rounds += visits;
        plan.expected_staked += visits * chain.stakes[t];
        plan.plays_per_step[chain.steps[t]] += visits;
        // a miss on the last step that goes on at the first
        if (chain.steps[t] == last && chain.misses[t] >= 0) {
            priced.wrap_plays += visits * miss_chance;
        }
    }
    priced.last_step_plays = plan.plays_per_step[last];
    for (std::uint32_t a = 0; a < chain.absorbing_count; ++a) {
        const double chance = solution.absorbed[a];
        if (chain.absorbing_outcomes[a] == static_cast<std::uint8_t>(rules::Outcome::won)) {
            plan.goal_chance += chance;
        }
        plan.expected_final_balance += chance * chain.absorbing_balances[a];
    }
    plan.states = std::uint64_t{chain.transient_count} + chain.absorbing_count;
    priced.rounds_states = chain.transient_count;
    return priced;
}

void ProgressionSearch::take(const Open& open, bool diving,
                             LockRetakeEvery20ms& retake_lock_if_due) {
    if (open.lo < open.hi) {
        split(open, diving, retake_lock_if_due);
        return;
    }
    // Everything that may throw comes first, so that a stop leaves no trace.
    const Record& parent = records_[open.record];
    const std::int64_t inherited = parent.group;
    const double lim = limit(inherited);
    if (open.bound < lim - tie_margin) {
        release(open.record);
        return;
    }
    std::vector<std::uint32_t> steps = parent.steps;
    if (open.lo > 0) steps.push_back(open.lo);
    const bool playing = grid_.start() < grid_.balances();
    const auto start = static_cast<std::size_t>(grid_.start());
    const std::shared_ptr<const Values> inherited_values = parent.values;
    std::vector<double> x;
    std::vector<double> free;
    if (playing) {
        // The values kept are a bound for this prefix too; one iteration from them
        // with the free values they give is the first of its own.
        hub_values(grid_, steps, {}, inherited_values->full(grid_.value_size()),
                   inherited_values->free, x);
        counts_.passes += static_cast<std::uint64_t>(
            refine(grid_, steps, {}, grid_.start(), x, free, lim - tie_margin, settled_bound,
                   most_iterations, retake_lock_if_due));
        if (x[start] < lim - tie_margin) {
            release(open.record);
            return;
        }
        // Best first: a prefix that fell below another waits behind it.
        if (!diving && !heap_.empty() && x[start] < heap_.front().bound - tie_margin) {
            const double refined = x[start];
            const std::uint32_t own = keep(steps, x, free, inherited_values, inherited);
            records_[own].waiting = 1;
            release(open.record);
            wait(Open{.bound = refined, .record = own, .lo = 0, .hi = 0});
            return;
        }
    }
    const double bound = playing ? x[start] : 1.0;
    const GridPlay play = play_on_grid(grid_, steps);
    const bool can_grow = steps.size() < settings_.max_steps;
    std::int32_t further_comes_up = -1;
    if (can_grow) {
        std::vector<std::uint32_t> never_placed = steps;
        never_placed.push_back(settings_.max_stake + 1);
        further_comes_up = play_on_grid(grid_, never_placed).last_comes_up;
    }
    std::optional<Priced> priced;
    try {
        priced = price(steps, retake_lock_if_due);
    } catch (const TooManyStates&) {
    } catch (const TooMuchWork&) {
    }
    if (priced && priced->rounds_states != play.rounds_states) {
        throw std::logic_error("the grid and the live plan's chain disagree on its states");
    }
    if (can_grow && playing) free_values(grid_, x, free, retake_lock_if_due);

    // From here on nothing throws but memory.
    release(open.record);
    std::int64_t group = inherited;
    if (!priced) {
        ++counts_.not_worked_out;
        unpriced_bound_ = std::max(unpriced_bound_, bound);
    } else {
        ++counts_.priced;
        PricedPlan& plan = priced->plan;
        // Longer forms that differ from here on only in a step played this rarely
        // are one row with this one.
        if (group < 0 && steps.size() >= 2 && priced->last_step_plays < rare_play) {
            group = row_of({steps.begin(), steps.end() - 1}, true);
        }
        if (shortest_alike(grid_, steps, play.hubs) < steps.size()) {
            ++counts_.folded_alike;
        } else {
            plan.most_staked_units = most_staked_in_a_streak(grid_, steps, play.hubs);
            if (!seeded_.contains(steps)) {
                file(plan, group >= 0 ? group : row_of(steps, priced->wrap_plays < rare_play));
            }
        }
    }
    if (can_grow) {
        expand_children(steps, x, free, inherited_values, group, further_comes_up, bound, diving);
    }
}

std::int64_t ProgressionSearch::row_of(const std::vector<std::uint32_t>& beginning,
                                       bool rare_tail) {
    const auto [at, made] =
        row_index_.try_emplace({beginning, rare_tail}, static_cast<std::int64_t>(rows_.size()));
    if (made) {
        PlanRow row;
        row.beginning = beginning;
        row.rare_tail = rare_tail;
        row.best.goal_chance = -1.0;
        rows_.push_back(std::move(row));
    }
    return at->second;
}

void ProgressionSearch::file(const PricedPlan& plan, std::int64_t id) {
    PlanRow& row = rows_[static_cast<std::size_t>(id)];
    if (row.priced == 0) {
        row.best = plan;
        row.lowest_chance = plan.goal_chance;
        row.priced = 1;
        row_chances_.insert(plan.goal_chance);
        return;
    }
    ++row.priced;
    row.lowest_chance = std::min(row.lowest_chance, plan.goal_chance);
    if (!ranks_before(plan, row.best)) return;
    row_chances_.erase(row_chances_.find(row.best.goal_chance));
    row.best = plan;
    row_chances_.insert(plan.goal_chance);
}

std::vector<PlanRow> ProgressionSearch::rows() const {
    std::vector<const PlanRow*> filed;
    for (const PlanRow& row : rows_) {
        if (row.priced > 0) filed.push_back(&row);
    }
    const std::size_t shown = std::min<std::size_t>(settings_.top, filed.size());
    std::partial_sort(filed.begin(), filed.begin() + static_cast<std::ptrdiff_t>(shown),
                      filed.end(), [](const PlanRow* a, const PlanRow* b) {
                          return ranks_before(a->best, b->best);
                      });
    std::vector<PlanRow> best;
    best.reserve(shown);
    for (std::size_t i = 0; i < shown; ++i) best.push_back(*filed[i]);
    return best;
}

}  // namespace quindle::odds
