// The live plan's states, found breadth first from the start. A state is
// (balance, step); its stake, stop test and outcome come from the shared
// rules (live_rules.hpp), so a state is played here exactly when the live run
// would play that round.
#include "live_chain.hpp"

#include "engine_limits.hpp"
#include "value_ids.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <numeric>

namespace quindle::odds {
namespace {

using money::Amount;

constexpr double hit_chance = 12.0 / 37.0;
constexpr double miss_chance = 25.0 / 37.0;

// What one step of the progression stakes and pays, the same in every state.
struct Step {
    Amount stake;
    Amount unrounded_stake;
    Amount payout;  // added to the booked balance on a hit
};

class Enumeration {
public:
    Enumeration(const rules::LiveLimits<Amount>& limits, Amount base_unit,
                const std::vector<Amount>& steps)
        : limits_(limits) {
        for (const Amount& step : steps) {
            steps_.push_back(Step{.stake = rules::stake(step, base_unit),
                                  .unrounded_stake = rules::unrounded_stake(step, base_unit),
                                  .payout = rules::hit_payout(step, base_unit)});
        }
    }

    LiveChain run(Amount start_balance) {
        const std::int64_t start = state(start_balance, 0);
        // Breadth first; `transient_` grows while it is walked.
        for (std::size_t t = 0; t < transient_.size(); ++t) play(t);
        return numbered(start);
    }

private:
    struct Transient {
        Amount balance;
        std::uint32_t step;
        std::int64_t hit = 0;   // state codes, see state()
        std::int64_t miss = 0;
    };
    struct Absorbing {
        double balance;
        rules::Outcome outcome;
    };

    // The code of (balance, step): its transient index, or -1 - its absorbing index.
    std::int64_t state(Amount balance, std::uint32_t step) {
        const std::uint32_t id = ids_.intern(balance.value);
        const std::size_t slot = static_cast<std::size_t>(id) * steps_.size() + step;
        if (codes_.size() <= slot) codes_.resize((ids_.size() + 64) * steps_.size() * 2, unseen);
        std::int64_t& code = codes_[slot];
        if (code != unseen) return code;
        if (transient_.size() + absorbing_.size() >= state_cap) throw TooManyStates{};
        const Step& at = steps_[step];
        if (rules::may_play(balance, limits_, at.stake, at.unrounded_stake)) {
            code = static_cast<std::int64_t>(transient_.size());
            transient_.push_back(Transient{.balance = balance, .step = step});
        } else {
            code = -1 - static_cast<std::int64_t>(absorbing_.size());
            absorbing_.push_back(Absorbing{.balance = balance.value,
                                           .outcome = rules::outcome(balance, limits_, at.stake)});
        }
        return code;
    }

    // One round: book the stake, then a hit pays and goes back to the first
    // step, a miss moves one step on (after the last, back to the first).
    void play(std::size_t t) {
        const Amount balance = transient_[t].balance;
        const std::uint32_t step = transient_[t].step;
        const Step& at = steps_[step];
        const Amount booked = rules::booked(balance, at.stake);
        const Amount hit = rules::after_hit(booked, at.payout);
        const auto next_step =
            static_cast<std::uint32_t>(rules::step_after_miss<std::size_t>(step, steps_.size()));
        const std::int64_t hit_code = state(hit, 0);
        const std::int64_t miss_code = state(booked, next_step);
        transient_[t].hit = hit_code;  // after state(), which may grow the vector
        transient_[t].miss = miss_code;
    }

    // The canonical numbers: transient and absorbing states each counted in
    // (balance, step) order, walking the distinct balances in ascending order.
    void number_states(std::vector<std::uint32_t>& transient_at,
                       std::vector<std::uint32_t>& absorbing_at) const {
        std::vector<std::uint32_t> balances(ids_.size());
        std::iota(balances.begin(), balances.end(), 0u);
        std::sort(balances.begin(), balances.end(), [this](std::uint32_t a, std::uint32_t b) {
            return ids_.value(a) < ids_.value(b);
        });
        transient_at.resize(transient_.size());
        absorbing_at.resize(absorbing_.size());
        std::uint32_t transient_count = 0;
        std::uint32_t absorbing_count = 0;
        for (const std::uint32_t id : balances) {
            for (std::size_t step = 0; step < steps_.size(); ++step) {
                const std::int64_t code = codes_[static_cast<std::size_t>(id) * steps_.size() + step];
                if (code == unseen) continue;
                if (code >= 0) {
                    transient_at[static_cast<std::size_t>(code)] = transient_count++;
                } else {
                    absorbing_at[static_cast<std::size_t>(-1 - code)] = absorbing_count++;
                }
            }
        }
    }

    LiveChain numbered(std::int64_t start) const {
        std::vector<std::uint32_t> transient_at;
        std::vector<std::uint32_t> absorbing_at;
        number_states(transient_at, absorbing_at);
        LiveChain chain;
        chain.transient_count = static_cast<std::uint32_t>(transient_.size());
        chain.absorbing_count = static_cast<std::uint32_t>(absorbing_.size());
        chain.start = start >= 0 ? transient_at[static_cast<std::size_t>(start)]
                                 : -1 - std::int64_t{absorbing_at[static_cast<std::size_t>(-1 - start)]};
        std::vector<std::uint32_t> in_order(transient_.size());
        for (std::uint32_t t = 0; t < transient_.size(); ++t) in_order[transient_at[t]] = t;
        chain.stakes.reserve(transient_.size());
        chain.steps.reserve(transient_.size());
        chain.hits.reserve(transient_.size());
        chain.misses.reserve(transient_.size());
        const auto canonical = [&](std::int64_t code) {
            if (code >= 0) return std::int64_t{transient_at[static_cast<std::size_t>(code)]};
            return -1 - std::int64_t{absorbing_at[static_cast<std::size_t>(-1 - code)]};
        };
        for (std::uint32_t row = 0; row < in_order.size(); ++row) {
            const Transient& from = transient_[in_order[row]];
            chain.stakes.push_back(steps_[from.step].stake.value);
            chain.steps.push_back(from.step);
            chain.hits.push_back(canonical(from.hit));
            chain.misses.push_back(canonical(from.miss));
            edge(chain, row, from.hit, hit_chance, transient_at, absorbing_at);
            edge(chain, row, from.miss, miss_chance, transient_at, absorbing_at);
        }
        chain.absorbing_balances.resize(absorbing_.size());
        chain.absorbing_outcomes.resize(absorbing_.size());
        for (std::uint32_t a = 0; a < absorbing_.size(); ++a) {
            chain.absorbing_balances[absorbing_at[a]] = absorbing_[a].balance;
            chain.absorbing_outcomes[absorbing_at[a]] =
                static_cast<std::uint8_t>(absorbing_[a].outcome);
        }
        return chain;
    }

    static void edge(LiveChain& chain, std::uint32_t row, std::int64_t to, double chance,
                     const std::vector<std::uint32_t>& transient_at,
                     const std::vector<std::uint32_t>& absorbing_at) {
        if (to >= 0) {
            chain.q_rows.push_back(static_cast<std::int32_t>(row));
            chain.q_cols.push_back(static_cast<std::int32_t>(transient_at[static_cast<std::size_t>(to)]));
            chain.q_chances.push_back(chance);
        } else {
            chain.r_rows.push_back(static_cast<std::int32_t>(row));
            chain.r_cols.push_back(
                static_cast<std::int32_t>(absorbing_at[static_cast<std::size_t>(-1 - to)]));
            chain.r_chances.push_back(chance);
        }
    }

    static constexpr std::int64_t unseen = std::numeric_limits<std::int64_t>::min();

    const rules::LiveLimits<Amount>& limits_;
    std::vector<Step> steps_;
    ValueIds ids_;
    std::vector<std::int64_t> codes_;  // by value id * steps + step
    std::vector<Transient> transient_;
    std::vector<Absorbing> absorbing_;
};

}  // namespace

LiveChain enumerate_live_chain(const rules::LiveLimits<money::Amount>& limits,
                               money::Amount start_balance, money::Amount base_unit,
                               const std::vector<money::Amount>& steps) {
    Enumeration enumeration(limits, base_unit, steps);
    return enumeration.run(start_balance);
}

}  // namespace quindle::odds
