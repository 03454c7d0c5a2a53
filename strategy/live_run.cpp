/*
 * Runs one live game from a Python call, holding all its state in a single RunState on the stack.
 * The arguments are parsed and borrowed into it, then the settings are read and checked, so a
 * ValueError there leaves before set_up queries the table. Set-up fills the balances, limits and
 * number tables that play_rounds works on, and finish_run closes the run from the same state.
 */
#include "functions.hpp"
#include "live_run.hpp"
#include "module_globals.hpp"
#include "../common/args.hpp"

namespace quindle {

const char Quindle_Strategy_doc[] =
    "Quindle_Strategy($module, casino, table, currency, base_unit, initial_balance, goal, "
    "max_loss, number, to_addr, version, liveStats)\n--\n\n"
    "Plays one complete live run on the host's table and returns None.\n\n"
    "number is 0 (take the settings from the saved form, consuming it) or the\n"
    "settings [target, wait count, progression]. The run bets the progression's\n"
    "steps, in base units, on one dozen or column until the goal, the loss limit\n"
    "or the table maximum stops it, then stores its statistics and mails a\n"
    "report from the address in QUINDLE_FROM_ADDR. Settings that could never\n"
    "place a bet raise ValueError before the first host call.";

pyx::Ref Quindle_Strategy(PyObject* module, PyObject* const* args, Py_ssize_t nargsf,
                          PyObject* kwnames) {
    // Names and bindings pair up by position, so a new argument must take the same place in both
    // lists.
    static const pyx::Parameters params("Quindle_Strategy", "casino", "table", "currency",
                                        "base_unit", "initial_balance", "goal", "max_loss",
                                        "number", "to_addr", "version", "liveStats");
    const auto [casino, table, currency, base_unit, initial_balance, goal, max_loss, number,
                to_addr, version, live_stats] = params.parse(args, nargsf, kwnames);

    live::RunState run;
    run.module = module;
    run.args = live::Arguments{
        .casino = casino,
        .table = table,
        .currency = currency,
        .base_unit = base_unit,
        .initial_balance = initial_balance,
        .goal = goal,
        .max_loss = max_loss,
        .number = number,
        .to_addr = to_addr,
        .version = version,
        .live_stats = live_stats,
    };
    // The duration includes any wait for the saved form.
    run.start = wall_clock(module);
    run.settings = live::read_settings(module, run.args);
    // Needs run.settings filled: set_up copies first_target into run.target for the first round.
    live::set_up(run);
    live::play_rounds(run);
    live::finish_run(run);
    return pyx::none();
}

}  // namespace quindle
