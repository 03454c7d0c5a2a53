#include "spin_source.hpp"

#include "module_globals.hpp"
#include "names.hpp"
#include "../common/checkpoint.hpp"

namespace quindle::simulation {
namespace {

#if PY_VERSION_HEX >= 0x030C0000
// Bumped by the runtime on every change to a watched dictionary. Watching is
// never undone: a dictionary stays watched for good, which only costs this
// callback on its later changes.
std::uint64_t dictionary_changes = 0;
constexpr int watcher_untried = -2;
int watcher_id = watcher_untried;  // -1: the runtime had no watcher left

int on_dictionary_change(PyDict_WatchEvent, PyObject*, PyObject*, PyObject*) {
    ++dictionary_changes;
    return 0;
}

int watcher() {
    if (watcher_id == watcher_untried) {
        watcher_id = PyDict_AddWatcher(&on_dictionary_change);
        if (watcher_id < 0) PyErr_Clear();  // then every spin looks both names up
    }
    return watcher_id;
}

// True when `value` is what `dict[name]` holds right now.
bool holds(PyObject* dict, PyObject* name, PyObject* value) {
    PyObject* found = PyDict_GetItemWithError(dict, name);  // borrowed
    if (found == nullptr && PyErr_Occurred()) pyx::throw_error();
    return found == value;
}
#endif

}  // namespace

// Out of line, to keep draw() small where the runs inline it.
void SpinSource::checkpoint() { pyx::checkpoint(); }

bool SpinSource::cache_is_current() const {
#if PY_VERSION_HEX >= 0x030C0000
    // Assigning __class__ changes a module's attribute rules without touching
    // a dictionary, hence the type test at every spin.
    return cached_ && cached_at_ == dictionary_changes &&
           Py_IS_TYPE(oddsmill_.get(), &PyModule_Type);
#else
    return false;
#endif
}

void SpinSource::look_up() {
    cached_ = false;
    oddsmill_ = global(module_, names::Oddsmill);
    spin_wheel_ = pyx::getattr(oddsmill_.get(), names::spin_wheel);
#if PY_VERSION_HEX >= 0x030C0000
    // A plain module's attribute is its dictionary's entry (the module type's
    // own attributes are fixed), so the two dictionaries decide both look-ups.
    if (!Py_IS_TYPE(oddsmill_.get(), &PyModule_Type) || watcher() < 0) return;
    PyObject* globals = PyModule_GetDict(module_);               // borrowed
    PyObject* oddsmill_dict = PyModule_GetDict(oddsmill_.get());  // borrowed
    if (globals == nullptr || oddsmill_dict == nullptr) pyx::throw_error();
    if (!holds(globals, names::Oddsmill, oddsmill_.get()) ||
        !holds(oddsmill_dict, names::spin_wheel, spin_wheel_.get())) {
        return;
    }
    pyx::check(PyDict_Watch(watcher_id, globals));
    pyx::check(PyDict_Watch(watcher_id, oddsmill_dict));
    cached_ = true;
    cached_at_ = dictionary_changes;
#endif
}

}  // namespace quindle::simulation
