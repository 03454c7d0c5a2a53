// What one progression does on the grid (progression_grid.hpp), found by
// walking the states a run reaches from the start: which balances its first
// step comes up at after a hit, where its last step comes up, and which
// shorter progression plays exactly like it. Pure C++.
#pragma once

#include "progression_grid.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quindle::odds {

struct GridPlay {
    std::uint64_t rounds_states = 0;  // states where a stake is placed
    // Balances where a run of misses starts: the start and wherever a hit lands.
    std::vector<std::int32_t> hubs;
    // The most balance the last step comes up at, placed or not (-1: never).
    std::int32_t last_comes_up = -1;
};

GridPlay play_on_grid(const ProgressionGrid& grid, const std::vector<std::uint32_t>& steps);

// The length of the shortest beginning of `steps` that places the same stake
// in every state the run reaches, or ends the run in the same ones (10,10 is
// 10; 10,5,18,27,X is 10,5,18,27 where the fifth step is never placed):
// `steps.size()` when none does.
std::size_t shortest_alike(const ProgressionGrid& grid, const std::vector<std::uint32_t>& steps,
                           const std::vector<std::int32_t>& hubs);

// The most units the progression stakes in one run of misses, from any hub.
std::uint64_t most_staked_in_a_streak(const ProgressionGrid& grid,
                                      const std::vector<std::uint32_t>& steps,
                                      const std::vector<std::int32_t>& hubs);

}  // namespace quindle::odds
