// The argument parser for METH_FASTCALL | METH_KEYWORDS functions whose
// parameters are all required and may be given by position or by name.
// It raises the TypeErrors the host's callers already know, word for word.
#pragma once

#include "pyref.hpp"

#include <array>
#include <cstddef>

namespace pyx {

template <std::size_t N>
class Parameters {
    static_assert(N > 0, "a function with parameters");

public:
    template <typename... Names>
    constexpr explicit Parameters(const char* function, Names... names)
        : function_(function), names_{names...} {
        static_assert(sizeof...(Names) == N, "one name per parameter");
    }

    // Borrowed values in parameter order; valid for the length of the call.
    std::array<PyObject*, N> parse(PyObject* const* args, Py_ssize_t nargsf,
                                   PyObject* kwnames) const {
        intern_names();
        const Py_ssize_t given = PyVectorcall_NARGS(nargsf);
        const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
        const auto expected = static_cast<Py_ssize_t>(N);
        if (given > expected || (nkw == 0 && given < expected)) wrong_count(given);
        // Python reports a parameter given twice before one that is missing.
        if (nkw > 0) reject_given_twice(kwnames, given);

        std::array<PyObject*, N> values{};
        for (Py_ssize_t i = 0; i < given; ++i) values[static_cast<std::size_t>(i)] = args[i];

        Py_ssize_t taken = 0;
        for (Py_ssize_t i = given; i < expected; ++i) {
            const Py_ssize_t at = find_keyword(kwnames, interned_[static_cast<std::size_t>(i)]);
            // The message counts the parameters before the first one missing.
            if (at < 0) wrong_count(i);
            values[static_cast<std::size_t>(i)] = args[given + at];
            ++taken;
        }
        if (taken < nkw) reject_extra_keyword(kwnames, given);
        return values;
    }

    const char* function() const noexcept { return function_; }
    // The name of the parameter at `index`, as declared.
    const char* name(std::size_t index) const noexcept { return names_[index]; }

private:
    // Name by name, so that a call after a failed one interns the rest.
    void intern_names() const {
        if (interned_[N - 1].held()) return;
        for (std::size_t i = 0; i < N; ++i) {
            if (interned_[i].held()) continue;
            interned_[i].keep(Ref::checked(PyUnicode_InternFromString(names_[i])));
        }
    }

    static bool same_name(PyObject* key, PyObject* name) {
        if (key == name) return true;
        return PyUnicode_Check(key) && PyUnicode_Compare(key, name) == 0;
    }

    // Index of `name` among the keyword names, or -1.
    static Py_ssize_t find_keyword(PyObject* kwnames, PyObject* name) {
        if (kwnames == nullptr) return -1;
        const Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
        for (Py_ssize_t k = 0; k < nkw; ++k) {  // interned keys match by pointer
            if (PyTuple_GET_ITEM(kwnames, k) == name) return k;
        }
        for (Py_ssize_t k = 0; k < nkw; ++k) {
            if (same_name(PyTuple_GET_ITEM(kwnames, k), name)) return k;
        }
        return -1;
    }

    [[noreturn]] void wrong_count(Py_ssize_t given) const {
        const auto expected = static_cast<Py_ssize_t>(N);
        raise(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)",
              function_, "exactly", expected, expected == 1 ? "" : "s", given);
    }

    void reject_given_twice(PyObject* kwnames, Py_ssize_t given) const {
        for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(kwnames); ++k) {
            PyObject* key = PyTuple_GET_ITEM(kwnames, k);
            for (Py_ssize_t i = 0; i < given; ++i) {
                if (same_name(key, interned_[static_cast<std::size_t>(i)])) {
                    raise(PyExc_TypeError, "%s() got multiple values for argument '%U'",
                          function_, key);
                }
            }
        }
    }

    [[noreturn]] void reject_extra_keyword(PyObject* kwnames, Py_ssize_t given) const {
        const Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
        for (Py_ssize_t k = 0; k < nkw; ++k) {
            PyObject* key = PyTuple_GET_ITEM(kwnames, k);
            if (!PyUnicode_Check(key)) {
                raise(PyExc_TypeError, "%.200s() keywords must be strings", function_);
            }
            std::size_t i = 0;
            while (i < N && !same_name(key, interned_[i])) ++i;
            if (i == N) {
                raise(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", function_,
                      key);
            }
            if (static_cast<Py_ssize_t>(i) < given) {
                raise(PyExc_TypeError, "%s() got multiple values for argument '%U'",
                      function_, key);
            }
        }
        raise(PyExc_SystemError, "keyword arguments miscounted");
    }

    const char* function_;
    std::array<const char*, N> names_;
    mutable std::array<Immortal, N> interned_{};
};

template <typename... Names>
Parameters(const char*, Names...) -> Parameters<sizeof...(Names)>;

}  // namespace pyx
