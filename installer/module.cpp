// Module entry of `Add_strategy_Quindle`. Importing it installs the
// strategy's controls into the host's settings page; the body runs at most
// once per process, so re-imports hand back the same module and edit nothing.
#include "../common/boundary.hpp"
#include "../common/once_module.hpp"
#include "functions.hpp"
#include "runtime.hpp"


#include "snippets.inc"

namespace installer {
namespace {

pyx::OnceModule frame("Add_strategy_Quindle");

PyObject* create_module(PyObject* spec, PyModuleDef*) noexcept { return frame.create(spec); }

PyMethodDef functions[] = {
    PYX_METHOD("add_code_after_line", add_code_after_line, add_code_after_line_doc),
    PYX_METHOD("add_code_after_two_lines", add_code_after_two_lines,
               add_code_after_two_lines_doc),
    PYX_METHOD("add_code_after_three_lines", add_code_after_three_lines,
               add_code_after_three_lines_doc),
    PYX_METHOD("delete_blocks_from_html_file", delete_blocks_from_html_file,
               delete_blocks_from_html_file_doc),
    PYX_METHOD("delete_blocks_from_js_file", delete_blocks_from_js_file,
               delete_blocks_from_js_file_doc),
    {nullptr, nullptr, 0, nullptr},
};

void bind(PyObject* module, PyObject* name, const pyx::Ref& value) {
    pyx::check(PyObject_SetAttr(module, name, value.get()));
}

void bind_snippet(PyObject* module, PyObject* name, const char* bytes, Py_ssize_t size) {
    bind(module, name, pyx::Ref::checked(PyUnicode_DecodeUTF8(bytes, size, "strict")));
}

// The frozen bundle's folder when the host runs from one, else this file's folder.
pyx::Ref page_folder(PyObject* module, PyObject* sys) {
    PyObject* bundle = PyObject_GetAttr(sys, names::bundle_folder);
    if (bundle != nullptr) return pyx::Ref::consuming(bundle);
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) pyx::throw_error();
    PyErr_Clear();
    pyx::Ref file = pyx::getattr(module, names::module_file);
    pyx::Ref absolute = call_in(names::os_path_module, names::abspath, file.get());
    return call_in(names::os_path_module, names::folder_of, absolute.get());
}

pyx::Ref page_file(PyObject* folder, const char* name) {
    pyx::Ref file_name = pyx::text(name);
    return call_in(names::os_path_module, names::join, folder, file_name.get());
}

// Anchors in the host's page; the Brightmoor option line ends with a space.
constexpr const char strategy_menu_anchor[] = "<option value=\"Brightmoor\">Brightmoor</option> ";
constexpr const char form_fields_anchor[] =
    "                                        <input type=\"number\" id=\"tollanPick_center_input\" "
    "name=\"tollanPick_center\" placeholder=\"Your lucky number\" min=\"1\" max=\"36\">";
constexpr const char setup_calls_anchor[] = "toggleMosaicOptions();";
constexpr const char functions_anchor[] = "tollanNumInput.value = \"\";";

void install(PyObject* module) {
    pyx::Ref html = pyx::getattr(module, names::file_path_html);
    pyx::Ref js = pyx::getattr(module, names::file_path_js);
    pyx::Ref code1 = pyx::getattr(module, names::code1);
    pyx::Ref code2 = pyx::getattr(module, names::code2);
    pyx::Ref code3 = pyx::getattr(module, names::code3);
    pyx::Ref code4 = pyx::getattr(module, names::code4);
    const pyx::Ref anchors[] = {pyx::text(strategy_menu_anchor), pyx::text(form_fields_anchor),
                                pyx::text(setup_calls_anchor), pyx::text(functions_anchor)};
    // Each edit reads its file afresh and reports its own failure.
    insert_after_anchor(Insertion::after_line, html.get(), code1.get(), anchors[0].get());
    insert_after_anchor(Insertion::after_two_lines, html.get(), code2.get(), anchors[1].get());
    insert_after_anchor(Insertion::after_line, js.get(), code3.get(), anchors[2].get());
    insert_after_anchor(Insertion::after_three_lines, js.get(), code4.get(), anchors[3].get());
}

void execute_module(PyObject* module) {
    if (frame.already_executed(module)) return;
    // Before any function is bound: they all call through these names.
    names::intern_all();
    pyx::Ref sys = import_module(names::sys_module);
    bind(module, names::os_module, import_module(names::os_module));
    bind(module, names::sys_module, sys);
    pyx::check(PyModule_AddFunctions(module, functions));
    bind_snippet(module, names::code1, snippet_code1, snippet_code1_size);
    bind_snippet(module, names::code2, snippet_code2, snippet_code2_size);
    bind_snippet(module, names::code3, snippet_code3, snippet_code3_size);
    bind_snippet(module, names::code4, snippet_code4, snippet_code4_size);
    pyx::Ref folder = page_folder(module, sys.get());
    bind(module, names::base_path, folder);
    bind(module, names::file_path_html, page_file(folder.get(), "index.html"));
    bind(module, names::file_path_js, page_file(folder.get(), "scripts.js"));
    install(module);
    frame.mark_executed(module);
}

PyModuleDef_Slot slots[] = {
    // One module object per process, made in the first interpreter that asks.
    {Py_mod_create, reinterpret_cast<void*>(&create_module)},
    // Runs once: a re-import or reload hands back the module as it is.
    {Py_mod_exec, reinterpret_cast<void*>(&pyx::exec_boundary<execute_module>)},
    {0, nullptr},
};

PyModuleDef module_def = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "Add_strategy_Quindle",
    .m_doc = nullptr,
    .m_size = 0,  // no per-module state: what it keeps lives for the process
    .m_methods = nullptr,  // bound by the body, so a re-import does not rebind them
    .m_slots = slots,
    .m_traverse = nullptr,  // no state, so nothing for the garbage collector
    .m_clear = nullptr,
    .m_free = nullptr,
};

}  // namespace
}  // namespace installer

PyMODINIT_FUNC PyInit_Add_strategy_Quindle(void) {
    return PyModuleDef_Init(&installer::module_def);
}
