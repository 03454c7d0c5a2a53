// The fixed plan's states (balance, best balance, stake) form a graph without
// cycles: a loss triples the stake, a win either lifts the best balance (and
// resets the stake) or keeps both and moves the balance one way along a chain
// that is the same for every best balance. So the states are taken best
// balance by best balance (ascending), and within one best balance stake
// level by level, each level's balances in the order of its win chain; the
// chance of reaching each state is then final when it is taken, and one pass
// pushes it on to the two states after it.
//
// The state store follows that shape: the balances a stake level can hold,
// and their two successors, are worked out once for all best balances (a few
// thousand pairs); the pass itself then runs on dense per-level arrays and
// bit sets, reused from one best balance to the next.
#include "fixed_odds.hpp"

#include "engine_limits.hpp"
#include "value_ids.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <deque>
#include <utility>

namespace quindle::odds {
namespace {

using money::Amount;
using Plan = rules::FixedPlan<Amount>;

constexpr double win_chance = 24.0 / 37.0;  // 13 to 36
constexpr double loss_chance = 13.0 / 37.0;
constexpr std::int32_t no_position = -1;

// A balance at one stake level, with what a spin does to it there.
struct Node {
    std::uint32_t balance = 0;  // value id
    bool terminal = false;      // the run stops here
    bool self_loop = false;     // a win gives the same balance again
    std::uint32_t win_balance = 0;
    Amount win_amount{};
    std::int32_t win_position = no_position;   // of the win balance in this level
    std::int32_t loss_position = no_position;  // of the debited balance in the next level
    std::uint32_t loss_index = 0;              // the same, by discovery index, until ordered
    std::uint32_t win_index = 0;
};

struct Level {
    Amount bet;
    Amount credit{};            // worked out once a balance at this level is played
    bool credit_known = false;
    std::vector<Node> nodes{};             // discovery order, later win-chain order
    std::vector<std::int32_t> index_of{};  // by value id: index in `nodes`, or -1
    std::vector<double> mass{};            // by position, during the pass
    std::vector<std::uint64_t> reached{};  // bit set by position, during the pass
};

class Enumeration {
public:
    explicit Enumeration(const Plan& plan) : plan_(plan) {}

    void discover(Amount start_balance) {
        start_ = ids_.intern(start_balance.value);
        amounts_.push_back(start_balance);
        best_candidate_.push_back(true);
        push(0, start_);
        while (!work_.empty()) {
            const auto [level, index] = work_.front();
            work_.pop_front();
            expand(level, index);
        }
    }

    void order_levels() {
        for (std::size_t k = 0; k < levels_.size(); ++k) order_level(k);
        for (std::size_t k = 0; k < levels_.size(); ++k) {
            for (Node& node : levels_[k].nodes) {
                if (node.terminal) continue;
                node.win_position = position_[k][node.win_index];
                node.loss_position = position_[k + 1][node.loss_index];
            }
        }
    }

    FixedOdds pass() {
        const std::size_t balances = ids_.size();
        seed_.assign(balances, 0.0);
        seeded_.assign(balances, 0);
        final_mass_.assign(balances, 0.0);
        final_seen_.assign(balances, 0);
        seed_[start_] = 1.0;
        seeded_[start_] = 1;
        for (Level& level : levels_) {
            level.mass.assign(level.nodes.size(), 0.0);
            level.reached.assign((level.nodes.size() + 63) / 64, 0);
        }
        for (std::uint32_t best : bests_in_order()) {
            if (seeded_[best]) take_best(best);
        }
        collect();
        return std::move(odds_);
    }

private:
    // Every state with this best balance, in order; each one is reached
    // with its final chance, which it hands on to the states after it.
    void take_best(std::uint32_t best) {
        const Amount best_amount = amounts_[best];
        mark(levels_[0], static_cast<std::size_t>(levels_[0].index_of[best]), seed_[best]);
        for (std::size_t k = 0; k < levels_.size(); ++k) {
            Level& level = levels_[k];
            for (std::size_t word = 0; word < level.reached.size(); ++word) {
                // Re-read: a win may reach a later position of this very word.
                while (level.reached[word] != 0) {
                    const auto bit = static_cast<std::size_t>(std::countr_zero(level.reached[word]));
                    level.reached[word] &= level.reached[word] - 1;
                    take(k, word * 64 + bit, best_amount);
                }
            }
        }
    }

    void take(std::size_t k, std::size_t position, Amount best_amount) {
        Level& level = levels_[k];
        const double mass = level.mass[position];
        level.mass[position] = 0.0;
        if (++odds_.states > state_cap) throw TooManyStates{};
        const Node& node = level.nodes[position];
        if (node.terminal) {
            final_mass_[node.balance] += mass;
            final_seen_[node.balance] = 1;
            return;
        }
        // A win that gives the same state again only repeats the spin: the
        // state is left by a loss, after 1 / loss_chance spins on average.
        const double spins = node.self_loop ? mass / loss_chance : mass;
        odds_.expected_spins += spins;
        odds_.expected_staked += spins * level.bet.value;
        if (!node.self_loop) {
            const double won = mass * win_chance;
            if (rules::is_new_best(node.win_amount, best_amount)) {
                seed_[node.win_balance] += won;
                seeded_[node.win_balance] = 1;
            } else {
                mark(level, static_cast<std::size_t>(node.win_position), won);
            }
        }
        mark(levels_[k + 1], static_cast<std::size_t>(node.loss_position), spins * loss_chance);
    }

    static void mark(Level& level, std::size_t position, double mass) {
        level.mass[position] += mass;
        level.reached[position / 64] |= std::uint64_t{1} << (position % 64);
    }

    std::uint32_t intern(Amount amount) {
        const std::uint32_t id = ids_.intern(amount.value);
        if (id == amounts_.size()) {
            amounts_.push_back(amount);
            best_candidate_.push_back(false);
        }
        return id;
    }

    Level& level_at(std::size_t k) {
        while (levels_.size() <= k) {
            const Amount bet = levels_.empty() ? plan_.first_stake
                                               : rules::stake_after_loss(levels_.back().bet);
            levels_.push_back(Level{.bet = bet});
        }
        return levels_[k];
    }

    std::uint32_t push(std::size_t k, std::uint32_t balance) {
        Level& at = level_at(k);
        if (at.index_of.size() <= balance) at.index_of.resize(ids_.size() * 2, -1);
        std::int32_t& index = at.index_of[balance];
        if (index < 0) {
            if (++pairs_ > state_cap) throw TooManyStates{};
            index = static_cast<std::int32_t>(at.nodes.size());
            at.nodes.push_back(Node{.balance = balance});
            work_.emplace_back(k, static_cast<std::uint32_t>(index));
        }
        return static_cast<std::uint32_t>(index);
    }

    void expand(std::size_t k, std::uint32_t index) {
        const std::uint32_t balance_id = levels_[k].nodes[index].balance;
        const Amount balance = amounts_[balance_id];
        const Amount bet = levels_[k].bet;
        if (!rules::may_spin(plan_, balance, bet)) {
            levels_[k].nodes[index].terminal = true;
            return;
        }
        if (!levels_[k].credit_known) {
            levels_[k].credit = rules::win_credit(bet);
            levels_[k].credit_known = true;
        }
        const Amount debited = rules::debited(balance, bet);
        const Amount won = rules::credited(debited, levels_[k].credit);
        const std::uint32_t debited_id = intern(debited);
        const std::uint32_t won_id = intern(won);
        // The win can lift the best balance only above this balance and the start.
        if (rules::is_new_best(won, balance) && rules::is_new_best(won, plan_.initial_balance)) {
            best_candidate_[won_id] = true;
            push(0, won_id);
        }
        const std::uint32_t loss_index = push(k + 1, debited_id);
        const std::uint32_t win_index = push(k, won_id);
        Node& node = levels_[k].nodes[index];  // after the pushes, which may move it
        node.win_balance = won_id;
        node.win_amount = won;
        node.self_loop = win_index == index;
        node.win_index = win_index;
        node.loss_index = loss_index;
    }

    // A topological order of the level's win chain (Kahn's algorithm).
    void order_level(std::size_t k) {
        std::vector<Node>& nodes = levels_[k].nodes;
        std::vector<std::uint32_t> incoming(nodes.size(), 0);
        for (const Node& node : nodes) {
            if (!node.terminal && !node.self_loop) ++incoming[node.win_index];
        }
        std::vector<std::uint32_t> order;
        order.reserve(nodes.size());
        for (std::uint32_t i = 0; i < nodes.size(); ++i) {
            if (incoming[i] == 0) order.push_back(i);
        }
        for (std::size_t next = 0; next < order.size(); ++next) {
            const Node& node = nodes[order[next]];
            if (node.terminal || node.self_loop) continue;
            if (--incoming[node.win_index] == 0) order.push_back(node.win_index);
        }
        if (order.size() != nodes.size()) throw WinCycle{};

        std::vector<std::int32_t> position(nodes.size());
        std::vector<Node> ordered;
        ordered.reserve(nodes.size());
        for (std::uint32_t p = 0; p < order.size(); ++p) {
            position[order[p]] = static_cast<std::int32_t>(p);
            ordered.push_back(nodes[order[p]]);
        }
        nodes = std::move(ordered);
        // From here on index_of gives positions; the successors still name
        // discovery indices until order_levels translates them.
        for (std::int32_t& index : levels_[k].index_of) {
            if (index >= 0) index = position[static_cast<std::size_t>(index)];
        }
        position_.push_back(std::move(position));
    }

    std::vector<std::uint32_t> bests_in_order() const {
        std::vector<std::uint32_t> bests;
        for (std::uint32_t id = 0; id < best_candidate_.size(); ++id) {
            if (best_candidate_[id]) bests.push_back(id);
        }
        std::sort(bests.begin(), bests.end(), [this](std::uint32_t a, std::uint32_t b) {
            return amounts_[a].value < amounts_[b].value;
        });
        return bests;
    }

    void collect() {
        std::vector<std::uint32_t> finals;
        for (std::uint32_t id = 0; id < final_seen_.size(); ++id) {
            if (final_seen_[id]) finals.push_back(id);
        }
        std::sort(finals.begin(), finals.end(), [this](std::uint32_t a, std::uint32_t b) {
            return amounts_[a].value < amounts_[b].value;
        });
        for (std::uint32_t id : finals) {
            const bool yes = rules::reached_goal(plan_, amounts_[id]);
            odds_.final_balances.push_back(amounts_[id].value);
            odds_.final_chances.push_back(final_mass_[id]);
            odds_.final_reaches_goal.push_back(yes ? 1 : 0);
            if (yes) odds_.goal_chance += final_mass_[id];
        }
    }

    const Plan& plan_;
    ValueIds ids_;
    std::vector<Amount> amounts_;             // by value id: the amount as first reached
    std::vector<bool> best_candidate_;        // by value id
    std::vector<Level> levels_;
    std::vector<std::vector<std::int32_t>> position_;  // per level, by discovery index
    std::deque<std::pair<std::size_t, std::uint32_t>> work_;
    std::uint32_t start_ = 0;
    std::uint64_t pairs_ = 0;
    // The pass, by value id: chance of reaching (best, first stake, best), and
    // of ending with that balance.
    std::vector<double> seed_;
    std::vector<std::uint8_t> seeded_;
    std::vector<double> final_mass_;
    std::vector<std::uint8_t> final_seen_;
    FixedOdds odds_;
};

}  // namespace

FixedOdds solve_fixed_plan(const rules::FixedStart<money::Amount>& start) {
    Enumeration enumeration(start.plan);
    enumeration.discover(start.position.balance);
    enumeration.order_levels();
    return enumeration.pass();
}

}  // namespace quindle::odds
