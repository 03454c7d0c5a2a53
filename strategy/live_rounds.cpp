// The betting rounds of a live run: stop test, choosing the target, placing
// the chips, booking, reading the spin and settling.
#include "live_run.hpp"
#include "module_globals.hpp"
#include "names.hpp"
#include "../rules/pynumber.hpp"
#include "../common/checkpoint.hpp"

#include <optional>

namespace quindle::live {
namespace {

constexpr double after_chip = 0.01;
constexpr double after_stake = 0.01;
constexpr double after_booking = 1.0;

// The unrounded stake is worked out only once the money limits allow the round.
bool may_play(const RunState& run, PyObject* stake) {
    const rules::LiveLimits<pyx::Ref> limits = run.limits();
    return rules::within_money_limits(run.balance, limits, pyx::Ref::owning(stake)) &&
           rules::within_table_limit(limits, run.unrounded_stake());
}

void choose_by_scan(RunState& run) {
    const Arguments& a = run.args;
    const Settings& s = run.settings;
    pyx::Ref just_start = pyx::integer(run.just_start ? 1 : 0);
    pyx::Ref chosen = call_global(run.module, names::scan_n_numbers, a.casino, a.table,
                                  a.currency, run.balance.get(), run.initial_balance.get(),
                                  a.version, s.scan_times.get(), s.original_choice.get(),
                                  run.last_numbers.get(), just_start.get());
    run.target = pyx::item(chosen.get(), 0);
    run.last_numbers = pyx::item(chosen.get(), 1);
}

// An FTW rule becomes the dozen or column of the latest number; before the
// first number of the run is read, the host looks it up itself.
void resolve_ftw(RunState& run) {
    PyObject* rule = nullptr;
    if (pyx::equals(run.target.get(), run.words.ftw_dozen.get())) {
        rule = run.words.ftw_dozen.get();
    } else if (pyx::equals(run.target.get(), run.words.ftw_column.get())) {
        rule = run.words.ftw_column.get();
    } else {
        return;
    }
    pyx::Ref check = pyx::boolean(run.no_number_read_yet);
    run.target = call_global(run.module, names::get_corresponding_n, rule, run.args.casino,
                             run.args.table, check.get(), run.latest_number.get());
}

// The code 1-6 that the chips go on; anything else would leave the round
// booked against no numbers, so it stops the run before a chip is placed.
int placing_code(const RunState& run) {
    const int code = target_code(run.target.get());
    if (code < 1 || code > targets::target_count) {
        pyx::raise(PyExc_ValueError,
                   "Quindle_Strategy() target must be a dozen or column code, not %R",
                   run.target.get());
    }
    return code;
}

void place_chips(const RunState& run, PyObject* unit_counts, int code) {
    const Arguments& a = run.args;
    PyObject* click = code <= 3 ? names::click_on_twelve : names::click_on_column;
    pyx::Ref where = code <= 3 ? run.target : pyx::integer(code - 3);
    pyx::Ref entries = pyx::Ref::checked(PyMapping_Items(unit_counts));
    // items() may hand back the host's own list, which a click may change:
    // go over it as it is at each step, as a for loop would, and hold each
    // entry while reading it.
    for (Py_ssize_t e = 0; e < PyList_GET_SIZE(entries.get()); ++e) {
        pyx::Ref entry = pyx::Ref::owning(PyList_GET_ITEM(entries.get(), e));
        pyx::Ref chip = pyx::item(entry.get(), 0);
        pyx::Ref count = pyx::item(entry.get(), 1);
        velmora(run.module, names::click_at_base_unit, a.casino, a.table, a.currency, chip.get(),
                run.balance.get(), run.initial_balance.get(), a.version);
        const std::optional<long long> clicks = pyx::as_long_long(count.get());
        // The wording of Python's own conversion, which this check stands in for.
        if (!clicks) pyx::raise(PyExc_OverflowError, "int too big to convert");
        for (long long c = 0; c < *clicks; ++c) {
            velmora(run.module, click, a.casino, a.table, where.get());
            sleep(run.module, after_chip);
        }
    }
}

// After a miss the new number goes in front and the oldest drops out.
void push_miss(RunState& run) {
    pyx::Ref kept = pyx::Ref::checked(PySequence_GetSlice(run.last_numbers.get(), 0, -1));
    pyx::Ref window = pyx::Ref::checked(PySequence_List(kept.get()));
    pyx::check(PyList_Insert(window.get(), 0, run.latest_number.get()));
    run.last_numbers = window;
}

void settle(RunState& run, int code) {
    pyx::Ref winners = pyx::item(run.numbers.get(), code - 1);
    if (pyx::check(PySequence_Contains(winners.get(), run.latest_number.get())) != 0) {
        pyx::Ref payout = rules::hit_payout(run.step(), pyx::Ref::owning(run.args.base_unit));
        run.balance = rules::after_hit(run.balance, payout);
        run.bet_sequence_index = 0;
        run.scan_due = true;
        return;
    }
    push_miss(run);
    const Py_ssize_t steps = PyObject_Length(run.settings.user_progression.get());
    if (steps < 0) pyx::throw_error();
    run.bet_sequence_index = rules::step_after_miss(run.bet_sequence_index, steps);
    run.scan_due = false;
}

// An FTW run follows the dozen or column of every non-zero number.
void follow_ftw(RunState& run) {
    if (pyx::equals(run.latest_number.get(), run.words.zero.get())) return;
    PyObject* choice = run.settings.original_choice.get();
    if (!pyx::equals(choice, run.words.ftw_column.get()) &&
        !pyx::equals(choice, run.words.ftw_dozen.get())) {
        return;
    }
    run.target = call_global(run.module, names::get_corresponding_n, choice, run.args.casino,
                             run.args.table, Py_False, run.latest_number.get());
}

void play_round(RunState& run, PyObject* stake) {
    const Arguments& a = run.args;
    PyObject* m = run.module;
    pyx::Ref unit_counts =
        velmora(m, names::find_best_combination, a.casino, a.table, a.currency, stake, a.version);
    // Table not taking bets: nothing is placed or booked; try again.
    if (!pyx::is_true(velmora(m, names::can_I_bet, a.casino, a.table).get())) return;

    pyx::Ref spin_index = pyx::integer(run.spin - 1);
    pyx::append(run.spins.get(), spin_index.get());
    pyx::append(run.balances.get(), run.balance.get());
    if (run.live_chart) chart_point(run, run.spins.get(), run.balances.get(), stake);

    if (num::gt(run.settings.scan_times.get(), run.words.zero.get()) && run.scan_due) {
        choose_by_scan(run);
    }
    sleep(m, after_stake);
    resolve_ftw(run);
    const int code = placing_code(run);
    place_chips(run, unit_counts.get(), code);

    run.balance = rules::booked(run.balance, pyx::Ref::owning(stake));
    sleep(m, after_booking);
    run.just_start = false;

    // No spin seen: the stake stays booked and the same step comes again.
    if (!pyx::is_true(velmora(m, names::bet_time_closed, a.casino, a.table).get())) return;
    if (!pyx::is_true(velmora(m, names::can_I_bet, a.casino, a.table).get())) return;

    ++run.spin;
    pyx::Ref latest = pyx::integer(1);
    run.latest_number = velmora(m, names::result_check, a.casino, a.table, latest.get());
    run.no_number_read_yet = false;
    settle(run, code);
    follow_ftw(run);
}

}  // namespace

void play_rounds(RunState& run) {
    for (;;) {
        pyx::checkpoint();
        pyx::Ref stake = run.stake();
        if (!may_play(run, stake.get())) return;
        play_round(run, stake.get());
    }
}

}  // namespace quindle::live
