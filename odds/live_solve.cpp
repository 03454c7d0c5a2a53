// Every cycle of the chain passes through the first step: a hit goes back to
// it, and misses walk the steps up to the last and then back to it. So the
// states of the first step ("hubs") are the only unknowns: from a hub, the
// misses that follow visit the other steps on a path that no other hub
// shares, and end in a hub, an absorbing state, or a hit to a hub. The hubs'
// expected visits solve (I - A^T) y = e_start, A the hub-to-hub chances of
// one such path; the hubs are numbered by balance and a path moves the
// balance a bounded way, so the system is banded. One step of iterative
// refinement keeps the rounding of large systems down.
#include "live_solve.hpp"

#include "band_lu.hpp"
#include "engine_limits.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace quindle::odds {
namespace {

constexpr double hit_chance = 12.0 / 37.0;
constexpr double miss_chance = 25.0 / 37.0;

struct Entry {
    std::uint32_t row;     // the hub reached
    std::uint32_t column;  // the hub the path starts from
    double chance;
};

class HubSystem {
public:
    explicit HubSystem(const LiveChain& chain) : chain_(chain) {
        hub_of_.assign(chain.transient_count, none);
        for (std::uint32_t t = 0; t < chain.transient_count; ++t) {
            if (chain.steps[t] == 0) {
                hub_of_[t] = static_cast<std::uint32_t>(hubs_.size());
                hubs_.push_back(t);
            }
        }
        for (std::uint32_t u = 0; u < hubs_.size(); ++u) {
            walk(u, 1.0, [&](std::uint32_t, double, std::int64_t to, double chance) {
                if (to >= 0) add(hub_of_[static_cast<std::size_t>(to)], u, chance);
            });
        }
    }

    std::size_t size() const { return hubs_.size(); }
    std::size_t below() const { return below_; }
    std::size_t above() const { return above_; }

    LiveSolution solve(LockRetakeEvery20ms& retake_lock_if_due) const {
        LiveSolution solution;
        solution.visits.assign(chain_.transient_count, 0.0);
        solution.absorbed.assign(chain_.absorbing_count, 0.0);
        if (chain_.start < 0) return solution;
        const std::size_t n = hubs_.size();
        std::vector<double> start(n, 0.0);
        start[hub_of_[static_cast<std::size_t>(chain_.start)]] = 1.0;
        std::vector<double> hub_visits;
        if (!refined_from_floats(start, hub_visits, retake_lock_if_due)) {
            hub_visits = solved<double>(start, retake_lock_if_due, 1);
        }

        for (std::uint32_t u = 0; u < n; ++u) {
            walk(u, hub_visits[u],
                 [&](std::uint32_t from, double visits, std::int64_t to, double chance) {
                     solution.visits[from] = visits;
                     if (to < 0) solution.absorbed[static_cast<std::size_t>(-1 - to)] += chance;
                 });
        }
        return solution;
    }

private:
    static constexpr std::uint32_t none = 0xFFFFFFFFu;

    // residual = e_start - (I - A^T) y
    std::vector<double> residual(const std::vector<double>& start,
                                 const std::vector<double>& y) const {
        std::vector<double> r = start;
        for (std::size_t u = 0; u < r.size(); ++u) r[u] -= y[u];
        for (const Entry& e : entries_) r[e.row] += e.chance * y[e.column];
        return r;
    }

    // The hub system solved with factors of `Real`, then `refinements` steps
    // of iterative refinement in double.
    template <typename Real>
    std::vector<double> solved(const std::vector<double>& start,
                               LockRetakeEvery20ms& retake_lock_if_due, int refinements,
                               double* last_step = nullptr) const {
        const std::size_t n = hubs_.size();
        BasicBandLu<Real> lu(n, below_, above_);
        for (std::size_t u = 0; u < n; ++u) lu.add(u, u, 1.0);
        for (const Entry& e : entries_) lu.add(e.row, e.column, -e.chance);
        lu.factor(retake_lock_if_due);
        std::vector<double> y = start;
        lu.solve(y);
        for (int step = 0; step < refinements; ++step) {
            std::vector<double> r = residual(start, y);
            lu.solve(r);
            double size = 0.0;
            double moved = 0.0;
            for (std::size_t u = 0; u < n; ++u) {
                y[u] += r[u];
                size = std::max(size, std::fabs(y[u]));
                moved = std::max(moved, std::fabs(r[u]));
            }
            if (last_step) *last_step = moved / std::max(size, 1e-300);
            if (last_step && *last_step < settled_refinement) break;
        }
        return y;
    }

    // Large systems: factors in float (half the memory to stream), refined in
    // double until a step no longer moves any visit by more than rounding;
    // false when it does not get there (a system too ill-conditioned for it).
    bool refined_from_floats(const std::vector<double>& start, std::vector<double>& y,
                             LockRetakeEvery20ms& retake_lock_if_due) const {
        if (BandLu::work(hubs_.size(), below_, above_) < float_factor_work) return false;
        double last_step = 1.0;
        y = solved<float>(start, retake_lock_if_due, most_refinements, &last_step);
        return last_step < settled_refinement;
    }

    static constexpr double float_factor_work = 1e6;
    // A step that moves no visit by more than this share of the largest is the
    // last: the double factors with their one step of refinement get no nearer.
    static constexpr double settled_refinement = 1e-15;
    static constexpr int most_refinements = 40;

    // Calls leave(state, its visits, where a round from it leads, with what
    // weight) for each transition out of the path that starts at hub u, the
    // path's states given `weight` visits of the hub; a state whose hit and
    // miss both stay on the path does not occur (a miss leads on, a hit home).
    template <typename Leave>
    void walk(std::uint32_t u, double weight, Leave leave) const {
        std::uint32_t state = hubs_[u];
        for (;;) {
            leave(state, weight, chain_.hits[state], weight * hit_chance);
            const std::int64_t miss = chain_.misses[state];
            if (miss >= 0 && chain_.steps[static_cast<std::size_t>(miss)] != 0) {
                state = static_cast<std::uint32_t>(miss);
                weight *= miss_chance;
                continue;
            }
            leave(state, weight, miss, weight * miss_chance);
            return;
        }
    }

    void add(std::uint32_t row, std::uint32_t column, double chance) {
        entries_.push_back(Entry{.row = row, .column = column, .chance = chance});
        if (row > column) below_ = std::max<std::size_t>(below_, row - column);
        if (column > row) above_ = std::max<std::size_t>(above_, column - row);
    }

    const LiveChain& chain_;
    std::vector<std::uint32_t> hub_of_;  // by transient state
    std::vector<std::uint32_t> hubs_;
    std::vector<Entry> entries_;
    std::size_t below_ = 0;
    std::size_t above_ = 0;
};

}  // namespace

namespace {

void refuse_too_much_work(const HubSystem& system) {
    if (BandLu::work(system.size(), system.below(), system.above()) > solve_work_cap) {
        throw TooMuchWork{};
    }
}

}  // namespace

LiveSolution solve_live_chain(const LiveChain& chain, LockRetakeEvery20ms& retake_lock_if_due) {
    const HubSystem system(chain);
    refuse_too_much_work(system);
    return system.solve(retake_lock_if_due);
}

void check_live_solve(const LiveChain& chain) { refuse_too_much_work(HubSystem(chain)); }

}  // namespace quindle::odds
