/* CPython 3.12's build configuration as python.org's Windows x64 python312.dll
 * has it (built by MSVC), for compiling extension modules against that DLL
 * with MinGW-w64 GCC. It says only what the public headers consult; the rest of
 * the Python headers are the same on every platform. python_abi_check.cpp
 * stops the build if a size here disagrees with the compiler. */
#ifndef QUINDLE_WINDOWS_PYCONFIG_H
#define QUINDLE_WINDOWS_PYCONFIG_H

#if !defined(_WIN64) || !defined(__x86_64__)
#error "this pyconfig.h describes Windows x64 only"
#endif

/* The platform, and a Python that lives in a DLL. */
#define MS_WINDOWS
#define MS_WIN32
#define MS_WIN64
#define NT_THREADS
#define WITH_THREAD
#define Py_ENABLE_SHARED 1
#define HAVE_DECLSPEC_DLL

/* Features of the interpreter build. */
#define WITH_DOC_STRINGS 1
#define WITH_PYMALLOC 1

/* LLP64: long stays 32 bits, pointers and sizes are 64. */
#define SIZEOF_SHORT 2
#define SIZEOF_INT 4
#define SIZEOF_LONG 4
#define SIZEOF_LONG_LONG 8
#define SIZEOF_VOID_P 8
#define SIZEOF_UINTPTR_T 8
#define SIZEOF_SIZE_T 8
#define SIZEOF_TIME_T 8
#define SIZEOF_OFF_T 4
#define SIZEOF_FPOS_T 8
#define SIZEOF_PID_T SIZEOF_INT /* the C runtime's process ids are int */
#define SIZEOF_WCHAR_T 2
#define SIZEOF__BOOL 1
#define SIZEOF_FLOAT 4
#define SIZEOF_DOUBLE 8
#define SIZEOF_LONG_DOUBLE 8 /* MSVC's long double is a double */
#define ALIGNOF_MAX_ALIGN_T 8 /* MSVC's, not MinGW GCC's 16 */
#define DOUBLE_IS_LITTLE_ENDIAN_IEEE754 1

/* Py_ssize_t is the signed twin of size_t; the Windows C runtime has no ssize_t. */
#define HAVE_PY_SSIZE_T 1
typedef long long Py_ssize_t;
#define PY_SSIZE_T_MAX 0x7fffffffffffffffLL

/* Headers the Windows C runtime has (and none it lacks: no unistd.h,
 * sys/time.h, sys/select.h or pthread.h). */
#define HAVE_STDDEF_H 1
#define HAVE_WCHAR_H 1
#define HAVE_SYS_STAT_H 1

#endif /* QUINDLE_WINDOWS_PYCONFIG_H */
