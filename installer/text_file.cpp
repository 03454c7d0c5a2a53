#include "text_file.hpp"

#include "runtime.hpp"

namespace installer {
namespace {

pyx::Ref text(const char* value) { return pyx::text(value); }

void close(PyObject* file) { pyx::call_method(file, names::close_function); }

void write_all(PyObject* file, PyObject* pieces) {
    // write() runs Python code: the list is read as it is at each step, as a
    // for loop would, and the piece held while it is written.
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(pieces); ++i) {
        pyx::Ref piece = pyx::Ref::owning(PyList_GET_ITEM(pieces, i));
        pyx::call_method(file, names::write, piece.get());
    }
    // On disk before the rename, so a crash cannot leave an empty page behind.
    pyx::call_method(file, names::flush);
    pyx::Ref descriptor = pyx::call_method(file, names::fileno);
    call_in(names::os_module, names::fsync, descriptor.get());
}

// Gives `temporary` the permission bits of `original`.
void copy_mode(PyObject* original, PyObject* temporary) {
    pyx::Ref status = call_in(names::os_module, names::stat_function, original);
    pyx::Ref mode = pyx::getattr(status.get(), names::st_mode);
    pyx::Ref bits = call_in(names::stat_module, names::mode_bits, mode.get());
    call_in(names::os_module, names::chmod_function, temporary, bits.get());
}

}  // namespace

pyx::Ref read_lines(PyObject* file_path) {
    pyx::Ref file = call_builtin(names::open_function, file_path);
    pyx::Ref lines = undo_on_error([&] { return pyx::call_method(file.get(), names::readlines); },
                                   [&] { close(file.get()); });
    close(file.get());
    return pyx::Ref::checked(PySequence_List(lines.get()));
}

void replace_content(PyObject* file_path, PyObject* pieces) {
    // The link's target is replaced, not the link.
    pyx::Ref real_path = call_in(names::os_path_module, names::realpath, file_path);
    pyx::Ref target = call_in(names::os_module, names::fsdecode, real_path.get());

    // A file we may not write stays as it is, even where its folder would let
    // us replace it. Opening for appending tests that and changes nothing.
    pyx::Ref append_mode = text("a");
    close(call_builtin(names::open_function, target.get(), append_mode.get()).get());

    pyx::Ref folder = call_in(names::os_path_module, names::folder_of, target.get());
    pyx::Ref name = call_in(names::os_path_module, names::file_name_of, target.get());
    pyx::Ref prefix = pyx::Ref::checked(PyUnicode_FromFormat(".%U.", name.get()));
    pyx::Ref suffix = text(".tmp");
    pyx::Ref created =
        call_in(names::tempfile_module, names::mkstemp, suffix.get(), prefix.get(), folder.get());
    pyx::Ref descriptor = pyx::item(created.get(), 0);
    pyx::Ref temporary = pyx::item(created.get(), 1);

    undo_on_error(
        [&] {
            pyx::Ref write_mode = text("w");
            pyx::Ref file = undo_on_error(
                [&] {
                    return call_builtin(names::open_function, descriptor.get(), write_mode.get());
                },
                [&] { call_in(names::os_module, names::close_function, descriptor.get()); });
            undo_on_error([&] { write_all(file.get(), pieces); }, [&] { close(file.get()); });
            close(file.get());
            copy_mode(target.get(), temporary.get());
            call_in(names::os_module, names::replace, temporary.get(), target.get());
        },
        [&] { call_in(names::os_module, names::remove_function, temporary.get()); });
}

}  // namespace installer
