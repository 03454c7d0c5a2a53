// Set-up of a live run: amounts, table limit, run state, the light-table
// wait and the live chart.
#include "live_run.hpp"
#include "module_globals.hpp"
#include "names.hpp"
#include "../rules/pynumber.hpp"
#include "../common/checkpoint.hpp"

#include <initializer_list>

namespace quindle::live {
namespace {

constexpr double light_poll_pause = 0.1;
constexpr double between_messages = 7.0;

pyx::Ref integer_range(long long start, long long stop) {
    pyx::Ref from = pyx::integer(start);
    pyx::Ref to = pyx::integer(stop);
    return pyx::call(reinterpret_cast<PyObject*>(&PyRange_Type), from.get(), to.get());
}

pyx::Ref column_numbers(PyObject* module, long long start, long long stop) {
    pyx::Ref numpy = global(module, names::np);
    pyx::Ref from = pyx::integer(start);
    pyx::Ref to = pyx::integer(stop);
    pyx::Ref step = pyx::integer(3);
    return pyx::call_method(numpy.get(), names::arange, from.get(), to.get(), step.get());
}

// numbers[k - 1] holds the winning numbers of target code k. The kinds of
// container are part of the rule: settling asks `latest in numbers[k - 1]`,
// and a range and a numpy array answer odd results differently ([4] is "in"
// the array, by broadcasting, and not in a range), so dozens stay ranges and
// columns numpy aranges.
pyx::Ref build_numbers(PyObject* module) {
    pyx::Ref numbers = pyx::new_list();
    for (long long first : {1LL, 13LL, 25LL}) {
        pyx::Ref dozen = integer_range(first, first + 12);
        pyx::append(numbers.get(), dozen.get());
    }
    for (long long first : {1LL, 2LL, 3LL}) {
        pyx::Ref column = column_numbers(module, first, first + 34);
        pyx::append(numbers.get(), column.get());
    }
    return numbers;
}

// While the table is reported light: mute once, speak the message twice
// once, then keep polling (interruptibly) until it is dark again.
void wait_while_light(const RunState& run) {
    const Arguments& a = run.args;
    bool muted = false;
    bool told = false;
    while (pyx::is_true(velmora(run.module, names::is_light, a.casino, a.table).get())) {
        if (!muted) {
            velmora(run.module, names::mute, a.casino, a.table);
            muted = true;
        }
        if (!told) {
            velmora(run.module, names::speak_message);
            sleep(run.module, between_messages);
            velmora(run.module, names::speak_message);
            told = true;
        }
        pyx::checkpoint();
        sleep(run.module, light_poll_pause);
    }
}

void open_chart(RunState& run) {
    pyx::Ref chart_module = global(run.module, names::Plotvane);
    pyx::Ref title = pyx::text("Live Stats");
    pyx::Ref icon = pyx::text("assets/Velmora_logo.ico");
    run.live_chart = pyx::call_method(chart_module.get(), names::Plotvane, title.get(),
                                 run.words.strategy.get(), icon.get(),
                                 run.initial_balance.get());
    pyx::Ref first_spins = pyx::new_list();
    pyx::append(first_spins.get(), run.words.zero.get());
    pyx::Ref first_balances = pyx::new_list();
    pyx::append(first_balances.get(), run.initial_balance.get());
    chart_point(run, first_spins.get(), first_balances.get(), run.words.zero.get());
}

}  // namespace

void chart_point(const RunState& run, PyObject* spins, PyObject* balances, PyObject* stake) {
    PyObject* chart = run.live_chart.get();
    pyx::call_method(chart, names::update_graph, run.words.strategy.get(), spins, balances, stake);
    pyx::call_method(chart, names::keep_alive);
}

void set_up(RunState& run) {
    const Arguments& a = run.args;
    run.initial_balance = num::round2(a.initial_balance);
    // Rounding the rounded amount again changes nothing for ints and floats,
    // but a number type of the caller's own may round otherwise, and the books
    // take the same steps whatever the type.
    run.balance = num::round2(run.initial_balance.get());
    run.max_loss = num::round2(a.max_loss);
    run.goal = num::round2(a.goal);

    pyx::Ref max_bets = velmora(run.module, names::max_bets, a.casino, a.table);
    run.table_limit = pyx::item(max_bets.get(), 5);

    run.last_numbers = pyx::new_list();
    run.target = run.settings.first_target;
    run.latest_number = run.words.zero;
    run.numbers = build_numbers(run.module);
    run.spins = pyx::new_list();
    run.balances = pyx::new_list();

    wait_while_light(run);
    if (pyx::is_true(a.live_stats)) open_chart(run);
}

}  // namespace quindle::live
