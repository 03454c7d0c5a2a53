#include "arguments.hpp"

#include <cmath>
#include <cstdarg>

namespace quindle::odds {
namespace {

// Sequences whose items are characters or bytes: b"\x01\x02" would pass as
// the progression 1,2.
bool is_text_or_bytes(PyObject* value) {
    return PyUnicode_Check(value) || PyBytes_Check(value) || PyByteArray_Check(value) ||
           PyMemoryView_Check(value);
}

bool is_infinity(PyObject* value) {
    return PyFloat_Check(value) && std::isinf(PyFloat_AS_DOUBLE(value)) &&
           PyFloat_AS_DOUBLE(value) > 0;
}

}  // namespace

void Argument::refuse(PyObject* type, const char* format, ...) const {
    va_list rest;
    va_start(rest, format);
    pyx::Ref said = pyx::Ref::consuming(PyUnicode_FromFormatV(format, rest));
    va_end(rest);
    if (!said) pyx::throw_error();
    if (index_ < 0) pyx::raise(type, "%s() argument '%s' %U", function_, name_, said.get());
    pyx::raise(type, "%s() argument '%s[%zd]' %U", function_, name_, index_, said.get());
}

pyx::Ref Argument::shown() const {
    if (PyObject* text = PyObject_Repr(value_)) return pyx::Ref::consuming(text);
    // Past sys.get_int_max_str_digits() an int has no repr(), only a ValueError.
    if (!PyLong_Check(value_) || !PyErr_ExceptionMatches(PyExc_ValueError)) pyx::throw_error();
    PyErr_Clear();
    return pyx::text("an int too long to print");
}

money::Amount Argument::amount() const {
    if (!PyLong_CheckExact(value_) && !PyFloat_CheckExact(value_)) {
        refuse(PyExc_TypeError, "must be an int or a float, not %.200s", Py_TYPE(value_)->tp_name);
    }
    const auto exact = money::from_object(value_);
    if (!exact) {
        refuse(PyExc_ValueError,
               "is %U; the engine computes exactly only with amounts below 2**52 / 100 in "
               "magnitude",
               shown().get());
    }
    return *exact;
}

money::Amount Argument::positive() const {
    const money::Amount given = amount();
    if (!(given.value > 0.0)) refuse(PyExc_ValueError, "must be greater than 0, not %R", value_);
    return given;
}

money::Amount Argument::positive_in_cents() const {
    const money::Amount given = amount();
    if (money::round2(given).value > 0.0) return given;
    if (given.value > 0.0) {
        refuse(PyExc_ValueError, "must be greater than 0 once rounded to cents, not %R", value_);
    }
    refuse(PyExc_ValueError, "must be greater than 0, not %R", value_);
}

money::Amount Argument::not_negative_in_cents() const {
    const money::Amount given = amount();
    // -0.004 rounds to -0.0: no cent below 0
    if (money::round2(given).value < 0.0) {
        refuse(PyExc_ValueError, "must be at least 0, not %R", value_);
    }
    return given;
}

std::optional<money::Amount> Argument::limit() const {
    if (value_ == Py_None || (PyFloat_CheckExact(value_) && is_infinity(value_))) {
        return std::nullopt;  // no stake is above it
    }
    return amount();
}

pyx::Ref Argument::items(const char* of_what) const {
    if (PyTuple_CheckExact(value_)) return pyx::Ref::owning(value_);
    // PySequence_Check already says no to a dict and a set.
    if (!PySequence_Check(value_) || is_text_or_bytes(value_)) {
        refuse(PyExc_TypeError, "must be a sequence of %s, not %.200s", of_what,
               Py_TYPE(value_)->tp_name);
    }
    if (PyList_CheckExact(value_)) return pyx::Ref::checked(PyList_AsTuple(value_));
    // Any other sequence through its iterator, item by item: tuple() would
    // first trust __len__ for the size to allocate, and a __len__ that lies
    // by a few billion asks for that much memory.
    pyx::Ref iterator = pyx::Ref::checked(PyObject_GetIter(value_));
    pyx::Ref read = pyx::new_list();
    while (pyx::Ref item = pyx::Ref::consuming(PyIter_Next(iterator.get()))) {
        pyx::append(read.get(), item.get());
    }
    if (PyErr_Occurred()) pyx::throw_error();
    return pyx::Ref::checked(PyList_AsTuple(read.get()));
}

Argument Argument::item(PyObject* items, Py_ssize_t index) const {
    return Argument(*this, PyTuple_GET_ITEM(items, index), index);
}

std::vector<money::Amount> Argument::amounts() const {
    const pyx::Ref held = items("numbers");
    const Py_ssize_t count = PyTuple_GET_SIZE(held.get());
    std::vector<money::Amount> values;
    values.reserve(static_cast<std::size_t>(count));
    for (Py_ssize_t i = 0; i < count; ++i) {
        // An item's refusal names the sequence, as a step of the progression.
        values.push_back(Argument(*this, PyTuple_GET_ITEM(held.get(), i), index_).amount());
    }
    return values;
}

std::vector<money::Amount> Argument::progression() const {
    const std::vector<money::Amount> steps = amounts();
    if (steps.empty()) refuse(PyExc_ValueError, "has no steps");
    for (const money::Amount& step : steps) {
        if (!(step.value > 0.0)) {
            refuse(PyExc_ValueError, "must be greater than 0, not %R",
                   money::to_object(step).get());
        }
    }
    return steps;
}

long long Argument::count(long long most) const {
    if (!PyLong_Check(value_) || PyBool_Check(value_)) {
        refuse(PyExc_TypeError, "must be an int, not %.200s", Py_TYPE(value_)->tp_name);
    }
    int overflow = 0;
    const long long whole = PyLong_AsLongLongAndOverflow(value_, &overflow);
    if (whole == -1 && overflow == 0 && PyErr_Occurred()) pyx::throw_error();
    if (overflow < 0 || (overflow == 0 && whole < 1)) {
        refuse(PyExc_ValueError, "must be at least 1, not %U", shown().get());
    }
    if (overflow > 0 || whole > most) {
        refuse(PyExc_ValueError, "must be at most %lld, not %U", most, shown().get());
    }
    return whole;
}

std::optional<double> Argument::seconds() const {
    if (value_ == Py_None || is_infinity(value_)) return std::nullopt;
    if (!(PyLong_Check(value_) || PyFloat_Check(value_)) || PyBool_Check(value_)) {
        refuse(PyExc_TypeError, "must be None or a number of seconds, not %.200s",
               Py_TYPE(value_)->tp_name);
    }
    double seconds = 0.0;
    if (PyFloat_Check(value_)) {
        seconds = PyFloat_AS_DOUBLE(value_);
    } else {
        int overflow = 0;
        const long long whole = PyLong_AsLongLongAndOverflow(value_, &overflow);
        if (whole == -1 && overflow == 0 && PyErr_Occurred()) pyx::throw_error();
        // Past long long, an int is either below 0 or more time than any work takes.
        if (overflow > 0) return std::nullopt;
        seconds = overflow < 0 ? -1.0 : static_cast<double>(whole);
    }
    if (!std::isfinite(seconds) || seconds < 0.0) {
        refuse(PyExc_ValueError,
               "must be None, inf or a finite number of seconds at least 0, not %U",
               shown().get());
    }
    return seconds;
}

LiveSettings live_settings(const Argument& base_unit, const Argument& initial_balance,
                           const Argument& goal, const Argument& max_loss,
                           const Argument& table_limit) {
    const money::Amount unit = base_unit.positive();
    const money::Amount initial = initial_balance.positive_in_cents();
    const money::Amount goal_amount = goal.not_negative_in_cents();
    const money::Amount max_loss_amount = max_loss.not_negative_in_cents();
    const std::optional<money::Amount> limit = table_limit.limit();
    // The live run's set-up: the amounts rounded to two decimals.
    return LiveSettings{.base_unit = unit,
                        .limits = {.initial_balance = money::round2(initial),
                                   .goal = money::round2(goal_amount),
                                   .max_loss = money::round2(max_loss_amount),
                                   .table_limit = limit}};
}

}  // namespace quindle::odds
