// Interned names of the runtime modules, functions and attributes the
// installer uses, made once when the module is executed (the module lives in
// one interpreter only). Identifiers are spelled apart from their texts:
// `open`, `close`, `stat` or `basename` is a C runtime name, or a macro.
#pragma once

#include "../common/pyref.hpp"

#define INSTALLER_NAMES(Y)                                                      \
    /* modules, imported at the moment of use; os and sys are globals too */    \
    Y(builtins_module, "builtins") Y(os_module, "os") Y(os_path_module, "os.path") \
    Y(stat_module, "stat") Y(tempfile_module, "tempfile") Y(sys_module, "sys")  \
    /* their functions and attributes */                                        \
    Y(print_function, "print") Y(open_function, "open") Y(abspath, "abspath")   \
    Y(folder_of, "dirname") Y(file_name_of, "basename") Y(join, "join")         \
    Y(realpath, "realpath") Y(fsdecode, "fsdecode") Y(fsync, "fsync")           \
    Y(stat_function, "stat") Y(chmod_function, "chmod") Y(replace, "replace")   \
    Y(remove_function, "remove") Y(close_function, "close") Y(mkstemp, "mkstemp") \
    Y(mode_bits, "S_IMODE") Y(st_mode, "st_mode")                               \
    /* file and text methods */                                                 \
    Y(write, "write") Y(flush, "flush") Y(fileno, "fileno") Y(readlines, "readlines") \
    Y(rstrip, "rstrip")                                                         \
    /* the bundle folder and this module's own attributes */                    \
    Y(bundle_folder, "_MEIPASS") Y(module_file, "__file__") Y(base_path, "base_path") \
    Y(file_path_html, "file_path_html") Y(file_path_js, "file_path_js")         \
    Y(code1, "code1") Y(code2, "code2") Y(code3, "code3") Y(code4, "code4")

namespace installer::names {

#define INSTALLER_DECLARE_NAME(n, text) extern pyx::Immortal n;
INSTALLER_NAMES(INSTALLER_DECLARE_NAME)
#undef INSTALLER_DECLARE_NAME

// Interns every name; safe to call more than once.
void intern_all();

}  // namespace installer::names
