// End of a live run: last chart point, outcome, duration and date, the
// host's statistics record and mail report, and the chart handed over.
#include "live_run.hpp"
#include "module_globals.hpp"
#include "names.hpp"
#include "../rules/pynumber.hpp"

#include <cstddef>
#include <initializer_list>

namespace quindle::live {
namespace {

constexpr const char* sender_setting = "QUINDLE_FROM_ADDR";
constexpr const char* default_sender = "quindle-reports@localhost";

// The class is looked up through the module's globals at each call, and the text is day first: the
// fifth of March starts with 05/03.
pyx::Ref todays_date(PyObject* module) {
    pyx::Ref datetime_class = global(module, names::datetime);
    pyx::Ref today = pyx::call_method(datetime_class.get(), names::now);
    pyx::Ref format = pyx::text("%d/%m/%Y");
    return pyx::call_method(today.get(), names::strftime, format.get());
}

// The sender address, read from the environment when the report is sent.
pyx::Ref sender_address(PyObject* module) {
    pyx::Ref os_module = global(module, names::os);
    pyx::Ref environment = pyx::getattr(os_module.get(), names::os_environ);
    pyx::Ref key = pyx::text(sender_setting);
    pyx::Ref configured = pyx::call_method(environment.get(), names::get, key.get());
    // A variable that is unset gives None and one set to an empty string is false, so both fall
    // through to the default sender.
    if (configured.get() != Py_None && pyx::is_true(configured.get())) return configured;
    return pyx::text(default_sender);
}

void send_report(const RunState& run, PyObject* outcome, PyObject* total_time) {
    const Arguments& a = run.args;
    pyx::Ref from_addr = sender_address(run.module);
    pyx::Ref host = global(run.module, names::Velmora);
    pyx::Ref send_email = pyx::getattr(host.get(), names::send_email);
    pyx::Ref keywords = pyx::tuple(pyx::Ref::owning(names::from_addr));
    // The empty first slot is what PY_VECTORCALL_ARGUMENTS_OFFSET promises the callee it may
    // overwrite for a while, hence argv + 1 in the call. The keyword's value must stay last, after
    // the positional ones.
    PyObject* argv[] = {nullptr,
                        a.casino,
                        a.table,
                        a.to_addr,
                        outcome,
                        a.currency,
                        a.base_unit,
                        run.initial_balance.get(),
                        run.balance.get(),
                        run.goal.get(),
                        total_time,
                        run.words.strategy.get(),
                        from_addr.get()};
    // 13 entries less the spare slot and the keyword value leave 11 positional arguments.
    constexpr std::size_t positional = sizeof(argv) / sizeof(argv[0]) - 2;
    pyx::Ref::checked(PyObject_Vectorcall(send_email.get(), argv + 1,
                                          positional | PY_VECTORCALL_ARGUMENTS_OFFSET,
                                          keywords.get()));
}

}  // namespace

// Runs once the rounds have stopped and reads the state as they left it.
void finish_run(RunState& run) {
    PyObject* m = run.module;
    const Arguments& a = run.args;
    // play_round records the balance before each stake, so the closing balance is still to be
    // added. If the last round saw no spin, run.spin did not move and this index repeats the
    // previous one.
    pyx::Ref spin_index = pyx::integer(run.spin - 1);
    pyx::append(run.spins.get(), spin_index.get());
    pyx::append(run.balances.get(), run.balance.get());
    // The stake shown with this point is zero, since no further bet is placed.
    if (run.live_chart) chart_point(run, run.spins.get(), run.balances.get(), run.words.zero.get());

    // Nothing has changed since the stop test, so this is the stake that was refused there.
    pyx::Ref next_stake = run.stake();
    pyx::Ref outcome =
        pyx::text(rules::outcome_word(rules::outcome(run.balance, run.limits(), next_stake)));
    pyx::Ref end = wall_clock(m);
    pyx::Ref elapsed = num::sub(end.get(), run.start.get());
    // Conversion to int drops the fraction: 59.9 seconds become 59.
    pyx::Ref whole_seconds = pyx::Ref::checked(PyNumber_Long(elapsed.get()));
    pyx::Ref total_time = velmora(m, names::format_time, whole_seconds.get());
    pyx::Ref formatted_date = todays_date(m);

    velmora(m, names::save_balance, run.spins.get());
    velmora(m, names::save_balance, run.balances.get());
    pyx::Ref record = pyx::new_list();
    // The position in the list is all that identifies a field. The pointers are borrowed from run
    // and the locals above, which outlive the loop.
    for (PyObject* field : {formatted_date.get(), a.casino, run.words.strategy.get(),
                            a.base_unit, run.initial_balance.get(), run.goal.get(),
                            run.balance.get(), outcome.get(), total_time.get()}) {
        pyx::append(record.get(), field);
    }
    velmora(m, names::save_data, record.get());
    send_report(run, outcome.get(), total_time.get());

    // Comes last so that the record and the mail do not wait for this call to return.
    if (run.live_chart) pyx::call_method(run.live_chart.get(), names::run);
}

}  // namespace quindle::live
