// The vocabulary of bet targets shared by the table scan, the FTW follow rule
// and the live run: target codes, their labels, the dozen and column of a
// number, and the six miss counters.
//
// Codes 1-3 are the dozens, 4-6 the columns, 7 waits for whichever of the six
// misses long enough. The two FTW labels have no code: they follow the dozen
// or column of a recent result.
#pragma once

#include "../common/pyref.hpp"

#include <array>

namespace quindle::targets {

inline constexpr int target_count = 6;
inline constexpr int wait_code = 7;

// Label of each code, indexed by code - 1.
inline constexpr std::array<const char*, wait_code> code_labels = {
    "First twelve", "Second twelve", "Third twelve", "First column",
    "Second column", "Third column", "Wait dozen/column"};
inline constexpr const char ftw_dozen_label[] = "FTW Dozen";
inline constexpr const char ftw_column_label[] = "FTW Column";

inline constexpr int no_wheel_number = -1;

// For a number from 1 to 36.
constexpr int dozen_of(int number) { return (number - 1) / 12 + 1; }
constexpr int column_of(int number) { return (number - 1) % 3 + 4; }

// True when `number` (0 to 36) wins on target `code` (1 to 6).
constexpr bool wins(int code, int number) {
    if (number < 1 || number > 36) return false;
    return code <= 3 ? dozen_of(number) == code : column_of(number) == code;
}

// The wheel number (0 to 36) that `value` equals by Python equality, so 20.0
// counts as 20 and True as 1; no_wheel_number for anything else (37, 2.5, "x").
// Exact ints and floats are answered without calling into Python.
int wheel_number(PyObject* value);

// The code (1 to 7) that `option` names, by equality with the code and then
// with its label, code by code; 0 when it names none of them.
int option_code(PyObject* option);

// The target of a form label, compared exactly with the nine labels: the code
// (1 to 7) as an int, or the FTW label itself as text. An empty Ref when the
// label is none of the nine.
pyx::Ref code_for_label(PyObject* label);

// How many spins in a row each target has been missed.
class MissCounters {
public:
    void reset() noexcept { misses_.fill(0); }

    // Applies one result: its dozen and column go to 0 and the other four up
    // by one; a 0 counts as a miss for all six; anything else changes nothing.
    void apply_number(int number) noexcept;
    void apply(PyObject* value) { apply_number(wheel_number(value)); }

    // Resets, then applies a list of results from its last (oldest) element
    // to its first (newest).
    void count_newest_first(PyObject* window);

    long long misses(int code) const noexcept { return misses_[static_cast<std::size_t>(code - 1)]; }

    // The target chosen for option `code` (1 to 7): one whose counter equals
    // `wanted` exactly, the lowest code first for 7; 0 when none is.
    int chosen(int code, long long wanted) const noexcept;

private:
    std::array<long long, target_count> misses_{};
};

}  // namespace quindle::targets
