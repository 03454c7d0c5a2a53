// Module entry of `quindle_odds`, the exact odds engine: multi-phase
// initialisation in the same once-per-process frame as the strategy module
// (its functions keep interned names for the process).
#include "engine_limits.hpp"
#include "functions.hpp"
#include "../common/once_module.hpp"
#include "../rules/live_rules.hpp"

namespace quindle::odds {
namespace {

pyx::OnceModule frame("quindle_odds");

PyObject* create_module(PyObject* spec, PyModuleDef*) noexcept { return frame.create(spec); }

PyMethodDef functions[] = {
    PYX_METHOD("fixed_plan", fixed_plan, fixed_plan_doc),
    PYX_METHOD("live_chain", live_chain, live_chain_doc),
    PYX_METHOD("live_plans", live_plans, live_plans_doc),
    PYX_METHOD("live_states", live_states, live_states_doc),
    PYX_METHOD("ceiling", ceiling, ceiling_doc),
    PYX_METHOD("progression_search", progression_search, progression_search_doc),
    PYX_METHOD("_prefix_bounds", prefix_bounds, prefix_bounds_doc),
    PYX_METHOD("_read_argument", read_argument, read_argument_doc),
    {nullptr, nullptr, 0, nullptr},
};

pyx::Ref outcome_words() {
    pyx::Ref words = pyx::Ref::checked(PyTuple_New(rules::outcome_count));
    for (int code = 0; code < rules::outcome_count; ++code) {
        pyx::Ref word = pyx::text(rules::outcome_word(static_cast<rules::Outcome>(code)));
        PyTuple_SET_ITEM(words.get(), code, word.release());
    }
    return words;
}

void execute_module(PyObject* module) {
    if (frame.already_executed(module)) return;
    pyx::check(PyModule_AddFunctions(module, functions));
    pyx::check(PyModule_AddObjectRef(
        module, "STATE_CAP",
        pyx::Ref::checked(PyLong_FromUnsignedLongLong(state_cap)).get()));
    pyx::check(PyModule_AddObjectRef(module, "OUTCOME_WORDS", outcome_words().get()));
    add_progression_search_type(module);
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
    .m_name = "quindle_odds",
    .m_doc = "Exact odds of the Quindle plans on a single-zero wheel.",
    .m_size = 0,  // no per-module state: what it keeps lives for the process
    .m_methods = nullptr,  // bound by the exec step
    .m_slots = slots,
    .m_traverse = nullptr,  // no state, so nothing for the garbage collector
    .m_clear = nullptr,
    .m_free = nullptr,
};

}  // namespace
}  // namespace quindle::odds

PyMODINIT_FUNC PyInit_quindle_odds(void) { return PyModuleDef_Init(&quindle::odds::module_def); }
