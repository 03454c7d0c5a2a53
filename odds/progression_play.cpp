/*
 * Walks every state, a balance and a step, that a run can reach on the grid, breadth first from
 * the start. A hit goes back to the first step; a miss goes on to the next one and wraps after the
 * last. The balances where hits land, plus the start, become the hubs that the two later functions
 * replay as pure runs of misses. Those replays end only because each placed stake lowers the
 * balance, so steps must be at least 1.
 */
#include "progression_play.hpp"

#include <algorithm>

namespace quindle::odds {

GridPlay play_on_grid(const ProgressionGrid& grid, const std::vector<std::uint32_t>& steps) {
    GridPlay play;
    const std::int32_t count = grid.balances();
    const std::size_t length = steps.size();
    if (length == 0 || grid.start() >= count) return play;
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(count) * length, 0);
    std::vector<std::uint8_t> hit_lands(static_cast<std::size_t>(count), 0);
    hit_lands[static_cast<std::size_t>(grid.start())] = 1;  // where the first run starts
    struct State {
        std::int32_t j;
        std::uint32_t step;
    };
    std::vector<State> queue{{grid.start(), 0}};
    seen[static_cast<std::size_t>(grid.start()) * length] = 1;
    const auto reach = [&](std::int32_t j, std::uint32_t step) {
        if (j >= count) return;  // won
        std::uint8_t& mark = seen[static_cast<std::size_t>(j) * length + step];
        if (mark) return;
        mark = 1;
        queue.push_back({j, step});
    };
    // By index, and with the state copied out, because reach() appends to the queue and may move
    // its storage.
    for (std::size_t at = 0; at < queue.size(); ++at) {
        const State s = queue[at];
        const bool last = s.step + 1 == length;
        // Noted before the placing test, so a step too large for any balance still shows where it
        // would come up; the search appends max_stake + 1 for this.
        if (last) play.last_comes_up = std::max(play.last_comes_up, s.j);
        const std::uint32_t units = steps[s.step];
        if (!grid.placeable(s.j, units)) continue;  // the run ends here
        // Must equal the transient count of the live chain, or the search throws.
        ++play.rounds_states;
        const std::int32_t missed = s.j - static_cast<std::int32_t>(units);
        const std::int32_t hit = s.j + 2 * static_cast<std::int32_t>(units);
        // Kept apart from `seen`, since a miss on the last step also reaches step 0 without making
        // a hub.
        if (hit < count) hit_lands[static_cast<std::size_t>(hit)] = 1;
        reach(hit, 0);
        reach(missed, last ? 0 : s.step + 1);
    }
    for (std::int32_t j = 0; j < count; ++j) {
        if (hit_lands[static_cast<std::size_t>(j)]) play.hubs.push_back(j);
    }
    return play;
}

namespace {

// Whether steps[:m] plays as steps on every run of misses from every hub:
// the same stake at each miss count, or neither can be placed there.
bool plays_alike(const ProgressionGrid& grid, const std::vector<std::uint32_t>& steps,
                 std::size_t m, const std::vector<std::int32_t>& hubs) {
    const std::size_t length = steps.size();
    for (std::int32_t j : hubs) {
        for (std::size_t misses = 0;; ++misses) {
            const std::uint32_t own = steps[misses % length];
            const std::uint32_t shorter = steps[misses % m];
            const bool placed = grid.placeable(j, own);
            if (placed != grid.placeable(j, shorter)) return false;
            // Neither stake fits, so both runs end here even if their sizes differ.
            if (!placed) break;
            if (own != shorter) return false;
            j -= static_cast<std::int32_t>(own);
        }
    }
    return true;
}

}  // namespace

std::size_t shortest_alike(const ProgressionGrid& grid, const std::vector<std::uint32_t>& steps,
                           const std::vector<std::int32_t>& hubs) {
    // Without hubs the first m passes, giving 1 for two or more steps.
    for (std::size_t m = 1; m < steps.size(); ++m) {
        if (plays_alike(grid, steps, m, hubs)) return m;
    }
    return steps.size();
}

std::uint64_t most_staked_in_a_streak(const ProgressionGrid& grid,
                                      const std::vector<std::uint32_t>& steps,
                                      const std::vector<std::int32_t>& hubs) {
    std::uint64_t most = 0;
    for (std::int32_t j : hubs) {
        std::uint64_t staked = 0;
        for (std::size_t misses = 0;; ++misses) {
            // If stakes up to j fit, steps 1,2 from j = 4 stake 1, 2, 1 and stop at 0: 4 units.
            const std::uint32_t units = steps[misses % steps.size()];
            if (!grid.placeable(j, units)) break;
            staked += units;
            j -= static_cast<std::int32_t>(units);
        }
        most = std::max(most, staked);
    }
    return most;
}

}  // namespace quindle::odds
