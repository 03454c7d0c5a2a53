// The betting rounds of a live run: stop test, choosing the target, placing
// the chips, booking, reading the spin and settling.
#include "host.hpp"
#include "live_run.hpp"
#include "names.hpp"
#include "../common/checkpoint.hpp"

namespace quindle::live {
namespace {

constexpr double after_chip = 0.01;
constexpr double after_stake = 0.01;
constexpr double after_booking = 1.0;

// The round is played only while the next stake fits above the loss floor,
// the goal is not reached and the unrounded stake is within the table limit.
bool may_play(const RunState& run, PyObject* stake) {
    pyx::Ref floor = num::sub(run.initial_balance.get(), run.max_loss.get());
    pyx::Ref needed = num::add(floor.get(), stake);
    if (!num::ge(run.balance.get(), needed.get())) return false;
    pyx::Ref target = num::add(run.initial_balance.get(), run.goal.get());
    if (!num::lt(run.balance.get(), target.get())) return false;
    return num::le(run.unrounded_stake().get(), run.max_dozen.get());
}

void choose_by_scan(RunState& run) {
    const Arguments& a = run.args;
    pyx::Ref just_start = pyx::integer(run.just_start ? 1 : 0);
    pyx::Ref chosen = call_global(run.module, names::scan_n_numbers, a.casino, a.table,
                                  a.currency, run.balance.get(), run.initial_balance.get(),
                                  a.version, run.scan_times.get(), run.original_choice.get(),
                                  run.last_numbers.get(), just_start.get());
    run.n = pyx::item(chosen.get(), 0);
    run.last_numbers = pyx::item(chosen.get(), 1);
}

// An FTW rule becomes the dozen or column of the latest number; before the
// first number of the run is read, the host looks it up itself.
void resolve_ftw(RunState& run) {
    PyObject* rule = nullptr;
    if (pyx::equals(run.n.get(), run.words.ftw_dozen.get())) {
        rule = run.words.ftw_dozen.get();
    } else if (pyx::equals(run.n.get(), run.words.ftw_column.get())) {
        rule = run.words.ftw_column.get();
    } else {
        return;
    }
    run.n = call_global(run.module, names::get_corresponding_n, rule, run.args.casino,
                        run.args.table, pyx::boolean(run.check).get(), run.result.get());
}

// The code 1-6 that the chips go on; anything else would leave the round
// booked against no numbers, so it stops the run before a chip is placed.
int placing_code(const RunState& run) {
    const int code = target_code(run.n.get());
    if (code < 1 || code > targets::target_count) {
        PyErr_Format(PyExc_ValueError,
                     "Quindle_Strategy: the target %R is not a dozen or column code", run.n.get());
        pyx::throw_error();
    }
    return code;
}

void place_chips(const RunState& run, PyObject* unit_counts, int code) {
    const Arguments& a = run.args;
    PyObject* click = code <= 3 ? names::click_on_twelve : names::click_on_column;
    pyx::Ref where = code <= 3 ? run.n : pyx::integer(code - 3);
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
        const long long clicks = PyLong_AsLongLong(count.get());
        if (clicks == -1 && PyErr_Occurred()) pyx::throw_error();
        for (long long c = 0; c < clicks; ++c) {
            velmora(run.module, click, a.casino, a.table, where.get());
            sleep(run.module, after_chip);
        }
    }
}

// After a miss the new number goes in front and the oldest drops out.
void push_miss(RunState& run) {
    pyx::Ref kept = pyx::Ref::checked(PySequence_GetSlice(run.last_numbers.get(), 0, -1));
    pyx::Ref window = pyx::Ref::checked(PySequence_List(kept.get()));
    pyx::check(PyList_Insert(window.get(), 0, run.result.get()));
    run.last_numbers = window;
}

void settle(RunState& run, int code) {
    pyx::Ref winners = pyx::item(run.numbers.get(), code - 1);
    if (pyx::check(PySequence_Contains(winners.get(), run.result.get())) != 0) {
        // Stake back plus the 2 to 1 win, from the step that was played.
        pyx::Ref three = pyx::integer(3);
        pyx::Ref step = pyx::item(run.user_progression.get(), run.bet_sequence_index);
        pyx::Ref unit = num::round2(run.args.base_unit);
        pyx::Ref units = num::mul(three.get(), step.get());
        pyx::Ref win = num::mul(units.get(), unit.get());
        pyx::Ref credited = num::add(run.balance.get(), win.get());
        run.balance = num::round2(credited.get());
        run.bet_sequence_index = 0;
        run.scan = true;
        return;
    }
    push_miss(run);
    const Py_ssize_t steps = PyObject_Length(run.user_progression.get());
    if (steps < 0) pyx::throw_error();
    ++run.bet_sequence_index;
    if (run.bet_sequence_index >= steps) run.bet_sequence_index = 0;
    run.scan = false;
}

// An FTW run follows the dozen or column of every non-zero number.
void follow_ftw(RunState& run) {
    if (pyx::equals(run.result.get(), run.words.zero.get())) return;
    PyObject* choice = run.original_choice.get();
    if (!pyx::equals(choice, run.words.ftw_column.get()) &&
        !pyx::equals(choice, run.words.ftw_dozen.get())) {
        return;
    }
    run.n = call_global(run.module, names::get_corresponding_n, choice, run.args.casino,
                        run.args.table, Py_False, run.result.get());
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

    if (num::gt(run.scan_times.get(), run.words.zero.get()) && run.scan) choose_by_scan(run);
    pyx::Ref bet_amount = pyx::Ref::owning(stake);
    sleep(m, after_stake);
    resolve_ftw(run);
    const int code = placing_code(run);
    place_chips(run, unit_counts.get(), code);

    // The stake leaves the balance before the spin is known.
    pyx::Ref placed = num::round2(bet_amount.get());
    pyx::Ref booked = num::sub(run.balance.get(), placed.get());
    run.balance = num::round2(booked.get());
    sleep(m, after_booking);
    run.just_start = false;

    // No spin seen: the stake stays booked and the same step comes again.
    if (!pyx::is_true(velmora(m, names::bet_time_closed, a.casino, a.table).get())) return;
    if (!pyx::is_true(velmora(m, names::can_I_bet, a.casino, a.table).get())) return;

    ++run.spin;
    pyx::Ref latest = pyx::integer(1);
    run.result = velmora(m, names::result_check, a.casino, a.table, latest.get());
    run.check = false;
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
