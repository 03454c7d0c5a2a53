// Fails the Windows build when pyconfig.h does not describe python312.dll's
// layout: a wrong size here would compile and then corrupt memory at run time.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

static_assert(sizeof(long) == 4, "Windows x64 is LLP64: long has 32 bits");
static_assert(sizeof(void*) == 8 && sizeof(Py_ssize_t) == 8, "a 64-bit target");
static_assert(sizeof(PyObject) == 16, "PyObject is a reference count and a type pointer");
static_assert(sizeof(Py_tss_t) == 8, "Py_tss_t holds an int and a 32-bit TLS key");
static_assert(sizeof(wchar_t) == 2, "Windows wide characters are UTF-16 units");
