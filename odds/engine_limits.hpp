// What the engine refuses while it enumerates, as C++ exceptions: they are
// thrown without the interpreter lock and become ValueErrors once it is held
// again (see arguments.hpp).
#pragma once

#include <cstdint>
#include <exception>

namespace quindle::odds {

// Documented in the module: no plan is enumerated beyond this many states,
// so a setting too large to solve is a ValueError, not memory exhaustion.
inline constexpr std::uint64_t state_cap = 1'000'000;

struct TooManyStates final : std::exception {
    const char* what() const noexcept override { return "more states than the cap"; }
};

// The ceiling tries each allowed stake at each balance once per pass; past
// this many pairs one pass alone would take seconds.
inline constexpr std::uint64_t stake_choice_cap = 400'000'000;

struct TooManyStakeChoices final : std::exception {
    const char* what() const noexcept override { return "more stake choices than the cap"; }
};

// A solve takes about this many multiply-adds at most: some seconds. The live
// plan's is known before it starts (the band of its first step's states, see
// live_solve.cpp); the ceiling counts as it goes.
inline constexpr double solve_work_cap = 2e10;

struct TooMuchWork final : std::exception {
    const char* what() const noexcept override { return "more work than the cap"; }
};

// The fixed plan's wins lead from one balance back to another for the same
// stake and best balance, so its states have no order to solve them in.
struct WinCycle final : std::exception {
    const char* what() const noexcept override { return "the plan's wins form a cycle"; }
};

}  // namespace quindle::odds
