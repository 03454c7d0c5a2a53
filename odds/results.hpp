// The engine's results as Python objects: C++ arrays handed back as bytes
// buffers, and the entries of a result dict.
#pragma once

#include "../common/pyref.hpp"

#include <vector>

namespace quindle::odds {

template <typename T>
pyx::Ref bytes_of(const std::vector<T>& values) {
    return pyx::Ref::checked(PyBytes_FromStringAndSize(
        reinterpret_cast<const char*>(values.data()),
        static_cast<Py_ssize_t>(values.size() * sizeof(T))));
}

inline void set_item(PyObject* dict, const char* key, const pyx::Ref& value) {
    pyx::check(PyDict_SetItemString(dict, key, value.get()));
}

inline pyx::Ref unsigned_integer(unsigned long long value) {
    return pyx::Ref::checked(PyLong_FromUnsignedLongLong(value));
}

}  // namespace quindle::odds
