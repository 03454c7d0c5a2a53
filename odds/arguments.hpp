// The one reader of the engine functions' arguments. Each argument carries
// its function's name and its own, so that every refusal names both
// ("live_chain() argument 'goal' must be at least 0, not -1"), and every
// function reads a balance, a limit or a progression by the same rule.
#pragma once

#include "../common/args.hpp"
#include "../common/pyref.hpp"
#include "../rules/live_rules.hpp"
#include "../rules/money.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace quindle::odds {

class Argument {
public:
    Argument(const char* function, const char* name, PyObject* value) noexcept
        : function_(function), name_(name), value_(value) {}

    PyObject* value() const noexcept { return value_; }

    // Raises `type` with "<function>() argument '<name>' " and then the
    // PyUnicode_FromFormat text of `format` (its %R values exact ints and floats).
    [[noreturn]] void refuse(PyObject* type, const char* format, ...) const;

    // An int or a float (exactly those types: the engine knows their rules)
    // in the range where the engine computes exactly.
    money::Amount amount() const;
    // An amount above 0 as given (a base unit, which no plan rounds).
    money::Amount positive() const;
    // An amount above 0 once rounded to cents, as every plan rounds it (a
    // balance); the amount as given is returned.
    money::Amount positive_in_cents() const;
    // An amount at least 0 once rounded to cents (a goal, a loss limit).
    money::Amount not_negative_in_cents() const;
    // None or inf: no limit (nullopt); else an amount (a table limit).
    std::optional<money::Amount> limit() const;

    // The items of a sequence, held once as a tuple, so that Python code run
    // while they are read (a __getitem__, an __iter__) cannot change what is
    // read; as many as its iterator gives, whatever its __len__ says.
    // TypeError for what is no sequence, and for text, bytes, bytearray and
    // memoryview, whose items are characters or bytes, not `of_what`.
    pyx::Ref items(const char* of_what) const;
    // Item `index` of a tuple from items(), as an argument of its own whose
    // refusals name it "name[index]"; valid while that tuple is held.
    Argument item(PyObject* items, Py_ssize_t index) const;
    // A sequence of amounts.
    std::vector<money::Amount> amounts() const;
    // A sequence of amounts, at least one, each above 0.
    std::vector<money::Amount> progression() const;

    // A Python int (not a bool) from 1 to `most`.
    long long count(long long most) const;
    // None or inf: no limit (nullopt); else a finite number of seconds, at
    // least 0 (an int past 2**63 - 1 is no limit either).
    std::optional<double> seconds() const;

private:
    Argument(const Argument& of, PyObject* value, Py_ssize_t index) noexcept
        : function_(of.function_), name_(of.name_), value_(value), index_(index) {}

    // repr() of the value, or what it is when repr() refuses (an int too long to print).
    pyx::Ref shown() const;

    const char* function_;
    const char* name_;
    PyObject* value_;        // borrowed, for the length of the call
    Py_ssize_t index_ = -1;  // for an item of a sequence argument
};

// The arguments of one call as `parameters` parses them, in its order.
template <std::size_t N>
std::array<Argument, N> arguments(const pyx::Parameters<N>& parameters, PyObject* const* args,
                                  Py_ssize_t nargsf, PyObject* kwnames) {
    const std::array<PyObject*, N> values = parameters.parse(args, nargsf, kwnames);
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<Argument, N>{
            Argument(parameters.function(), parameters.name(I), values[I])...};
    }(std::make_index_sequence<N>{});
}

// The amounts of a live plan, read in this order by the rules above: base
// unit above 0, balance above 0, goal and loss limit at least 0, the table
// limit None or inf for none. The limits are rounded to cents as the live run
// rounds them.
struct LiveSettings {
    money::Amount base_unit;
    rules::LiveLimits<money::Amount> limits;
};

LiveSettings live_settings(const Argument& base_unit, const Argument& initial_balance,
                           const Argument& goal, const Argument& max_loss,
                           const Argument& table_limit);

}  // namespace quindle::odds
