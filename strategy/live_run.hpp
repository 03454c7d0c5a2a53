// The live run of Quindle_Strategy: its settings, its run state and the three
// stages that share it (set-up, betting rounds, end of run).
#pragma once

#include "../common/pyref.hpp"
#include "../rules/live_rules.hpp"
#include "../rules/pynumber.hpp"
#include "targets.hpp"

namespace quindle::live {

// The caller's arguments, borrowed for the length of the call.
struct Arguments {
    PyObject* casino;
    PyObject* table;
    PyObject* currency;
    PyObject* base_unit;
    PyObject* initial_balance;
    PyObject* goal;
    PyObject* max_loss;
    PyObject* number;
    PyObject* to_addr;
    PyObject* version;
    PyObject* live_stats;
};

// The settings triple once read and checked.
struct Settings {
    pyx::Ref original_choice;  // number[0]: what the scan and the FTW rule are asked about
    pyx::Ref first_target;     // before the first round: a code 1-7 or an FTW label
    pyx::Ref scan_times;       // 0 (no scan) for the FTW labels
    pyx::Ref user_progression;
};

// Texts the run hands to the host, made once per run.
struct Words {
    pyx::Ref strategy = pyx::text("Quindle");
    pyx::Ref ftw_dozen = pyx::text(targets::ftw_dozen_label);
    pyx::Ref ftw_column = pyx::text(targets::ftw_column_label);
    pyx::Ref zero = pyx::integer(0);
};

struct RunState {
    PyObject* module = nullptr;  // borrowed
    Arguments args{};
    Settings settings;
    Words words;

    pyx::Ref start;
    pyx::Ref initial_balance;
    pyx::Ref balance;
    pyx::Ref goal;
    pyx::Ref max_loss;
    pyx::Ref table_limit;  // the largest stake on a dozen or column

    pyx::Ref target;  // of the coming round: a code, or an FTW label still to resolve
    Py_ssize_t bet_sequence_index = 0;
    pyx::Ref last_numbers;
    bool no_number_read_yet = true;
    pyx::Ref latest_number;  // the number read last; 0 until one is
    bool just_start = true;
    bool scan_due = true;  // a table scan, before the next bet
    pyx::Ref numbers;      // numbers[k - 1]: the winning numbers of target k
    long long spin = 1;    // one more than the number of results read
    pyx::Ref spins;
    pyx::Ref balances;
    pyx::Ref live_chart;   // null when the chart is off

    pyx::Ref step() const {
        return pyx::item(settings.user_progression.get(), bet_sequence_index);
    }
    pyx::Ref unrounded_stake() const {
        return rules::unrounded_stake(step(), pyx::Ref::owning(args.base_unit));
    }
    pyx::Ref stake() const { return rules::stake(step(), pyx::Ref::owning(args.base_unit)); }
    rules::LiveLimits<pyx::Ref> limits() const {
        return {.initial_balance = initial_balance,
                .goal = goal,
                .max_loss = max_loss,
                .table_limit = table_limit};
    }
};

// Reads the settings from `number` or the saved form and refuses settings
// with which the run could not place a sound bet (ValueError).
Settings read_settings(PyObject* module, const Arguments& args);

// A target code 1-7 when `target` is an integer in that range, else 0.
int target_code(PyObject* target);

void set_up(RunState& run);
void play_rounds(RunState& run);
void finish_run(RunState& run);

// One chart point: update_graph(...) then keep_alive().
void chart_point(const RunState& run, PyObject* spins, PyObject* balances, PyObject* stake);

}  // namespace quindle::live
