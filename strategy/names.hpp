// Interned names of module globals, host operations and attributes, made once
// when the module is executed (the module lives in one interpreter only).
#pragma once

#include "../common/pyref.hpp"

#define QUINDLE_NAMES(X)                                                        \
    /* module globals */                                                        \
    X(Velmora) X(np) X(time) X(Plotvane) X(datetime) X(os) X(json) X(Oddsmill)  \
    X(read_data_from_file) X(process_data) X(get_corresponding_n)              \
    X(scan_n_numbers) X(Quindle_Simulator) X(Quindle_Percentage)                \
    /* standard-library attributes */                                           \
    X(sleep) X(now) X(strftime) X(get) X(path) X(join)                         \
    X(makedirs) X(getsize) X(isfile) X(exists) X(isdir) X(expanduser) X(loads) \
    X(read) X(close) X(arange) X(exist_ok)                                      \
    /* Velmora operations */                                                    \
    X(result_check) X(can_I_bet) X(bet_time_closed) X(is_there_a_difference)    \
    X(save_last_results) X(get_base_units) X(click_at_base_unit)                \
    X(click_on_twelve) X(click_on_column) X(click_on_black) X(click_at_undo)    \
    X(find_best_combination) X(max_bets) X(is_light) X(mute) X(speak_message)   \
    X(format_time) X(save_balance) X(save_data) X(send_email) X(from_addr)      \
    /* Oddsmill and the chart */                                                \
    X(spin_wheel) X(update_graph) X(keep_alive) X(run)                         \
    /* form parsing */                                                          \
    X(split) X(strip) X(JSONDecodeError)

// Names that are C++ keywords or too short to stand alone: (identifier, text).
#define QUINDLE_SPELLED_NAMES(Y)                                                 \
    Y(builtin_int, "int") Y(builtin_print, "print") Y(builtin_open, "open")      \
    Y(builtin_max, "max") Y(builtin_min, "min")                                 \
    Y(text_yes, "yes") Y(text_no, "no")                                        \
    /* the C runtime defines `environ` as a macro on Windows */                 \
    Y(os_environ, "environ")

namespace quindle::names {

#define QUINDLE_DECLARE_NAME(n) extern pyx::Immortal n;
#define QUINDLE_DECLARE_SPELLED(n, text) extern pyx::Immortal n;
QUINDLE_NAMES(QUINDLE_DECLARE_NAME)
QUINDLE_SPELLED_NAMES(QUINDLE_DECLARE_SPELLED)
#undef QUINDLE_DECLARE_NAME
#undef QUINDLE_DECLARE_SPELLED

// Interns every name; safe to call more than once.
void intern_all();

}  // namespace quindle::names
