// progression_search(): the branch and bound of progression_search.hpp as a
// Python object that works in slices, so that the caller can show progress,
// stop at a time limit and keep what a Ctrl+C leaves.
#include "arguments.hpp"
#include "functions.hpp"
#include "progression_bound.hpp"
#include "progression_search.hpp"
#include "results.hpp"
#include "unlocked_work.hpp"
#include "../common/args.hpp"

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>

namespace quindle::odds {
namespace {

// Wraps a C++ search in a Python object and moves data between the two. The factory reads and
// checks the arguments, builds the search without the interpreter lock and hands its ownership to
// the object, which deletes it when deallocated. Each run() call works on the search with the lock
// released, while the `running` flag keeps a second run() and the reading methods away from it.
// Between slices, status() and rows() copy the search's state into fresh dicts, tuples and lists.
// The type must be registered with the module before the factory is called, since the factory
// allocates from the stored type.
struct SearchObject {
    PyObject_HEAD
    ProgressionSearch* search;
    bool running;  // a slice is working without the interpreter lock
};

// Set once by add_progression_search_type() and read by progression_search() to allocate
// instances.
pyx::Immortal search_type;

// The cast holds because PyObject_HEAD is the struct's first member, so both pointers share an
// address. It checks no type: callers pass only instances of this type.
SearchObject* as_search(PyObject* self) { return reinterpret_cast<SearchObject*>(self); }

// The live plan's amounts, and a base unit of whole cents, which keeps every
// balance on a grid of whole base units.
LiveSettings grid_settings(const Argument& base_unit, const Argument& initial_balance,
                           const Argument& goal, const Argument& max_loss,
                           const Argument& table_limit) {
    // Reads and checks all five amounts first, so the cents test below works on the value the
    // engine will use, not on the raw Python argument.
    const LiveSettings live =
        live_settings(base_unit, initial_balance, goal, max_loss, table_limit);
    // Exact comparison: 0.25 equals itself rounded to cents and passes, while 0.125 does not and
    // is refused.
    if (money::round2(live.base_unit).value != live.base_unit.value) {
        base_unit.refuse(PyExc_ValueError, "must be a whole number of cents, not %R",
                         base_unit.value());
    }
    return live;
}

// Argument reading shared by nothing but the factory: it runs with the interpreter lock held, and
// its result holds plain C++ values, so the search can be built after the lock is released.
ProgressionSearchSettings search_settings(PyObject* const* args, Py_ssize_t nargsf,
                                          PyObject* kwnames) {
    // The names stand in the order of the binding below, which is by position. Every bound
    // variable has the same type, so swapping two names in one place alone would compile and mix
    // up the arguments.
    static const pyx::Parameters params("progression_search", "base_unit", "initial_balance",
                                        "goal", "max_loss", "table_limit", "max_steps",
                                        "max_stake", "top");
    const auto [base_unit, initial_balance, goal, max_loss, table_limit, max_steps, max_stake,
                top] = arguments(params, args, nargsf, kwnames);
    const LiveSettings live = grid_settings(base_unit, initial_balance, goal, max_loss,
                                            table_limit);
    // count() refuses a value above its argument before the cast narrows it: 10,000 steps and
    // 100,000 rows both fit in 32 bits.
    return ProgressionSearchSettings{
        .limits = live.limits,
        .base_unit = live.base_unit,
        .max_steps = static_cast<std::uint32_t>(max_steps.count(10'000)),
        .max_stake = static_cast<std::uint32_t>(max_stake.count(state_cap)),
        .top = static_cast<std::uint32_t>(top.count(100'000)),
    };
}

// Stakes in base units become a tuple of ints, {1, 2, 4} giving (1, 2, 4) and no steps giving ().
pyx::Ref steps_tuple(const std::vector<std::uint32_t>& steps) {
    pyx::Ref tuple = pyx::Ref::checked(PyTuple_New(static_cast<Py_ssize_t>(steps.size())));
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // PyTuple_SET_ITEM takes over the reference, hence release(). If making a later int
        // throws, `tuple` frees the part already filled; its unset slots are null, which tuple
        // deallocation accepts.
        PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i),
                         unsigned_integer(steps[i]).release());
    }
    return tuple;
}

pyx::Ref floats_tuple(const std::vector<double>& values) {
    pyx::Ref tuple = pyx::Ref::checked(PyTuple_New(static_cast<Py_ssize_t>(values.size())));
    for (std::size_t i = 0; i < values.size(); ++i) {
        PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i),
                         pyx::floating(values[i]).release());
    }
    return tuple;
}

// Most entries describe the row's best plan; beginning, rare_tail, variants_priced and
// lowest_chance describe the whole row. The keys are what Python callers see and are listed again
// in the doc of rows(), so change both together.
pyx::Ref row_dict(const PlanRow& row) {
    const PricedPlan& plan = row.best;
    pyx::Ref dict = pyx::Ref::checked(PyDict_New());
    set_item(dict.get(), "progression", steps_tuple(plan.steps));
    set_item(dict.get(), "beginning", steps_tuple(row.beginning));
    set_item(dict.get(), "rare_tail", pyx::boolean(row.rare_tail));
    set_item(dict.get(), "goal_chance", pyx::floating(plan.goal_chance));
    set_item(dict.get(), "expected_rounds", pyx::floating(plan.expected_rounds));
    set_item(dict.get(), "expected_staked", pyx::floating(plan.expected_staked));
    set_item(dict.get(), "expected_final_balance", pyx::floating(plan.expected_final_balance));
    set_item(dict.get(), "states", unsigned_integer(plan.states));
    set_item(dict.get(), "plays_per_step", floats_tuple(plan.plays_per_step));
    set_item(dict.get(), "most_staked_units", unsigned_integer(plan.most_staked_units));
    set_item(dict.get(), "variants_priced", unsigned_integer(row.priced));
    set_item(dict.get(), "lowest_chance", pyx::floating(row.lowest_chance));
    return dict;
}

// Reads the search directly, so the caller must have made sure that no slice is running;
// search_status() does so through idle_search().
pyx::Ref status_dict(const ProgressionSearch& search) {
    pyx::Ref dict = pyx::Ref::checked(PyDict_New());
    const std::optional<double> best = search.best_chance();
    // None stands for "nothing priced yet", which a chance of 0.0 could not be told apart from.
    set_item(dict.get(), "best", best ? pyx::floating(*best) : pyx::none());
    set_item(dict.get(), "upper_bound", pyx::floating(search.upper_bound()));
    set_item(dict.get(), "proven", pyx::boolean(search.proven()));
    set_item(dict.get(), "out_of_memory", pyx::boolean(search.out_of_memory()));
    const SearchCounts& counts = search.counts();
    set_item(dict.get(), "taken", unsigned_integer(counts.taken));
    set_item(dict.get(), "priced", unsigned_integer(counts.priced));
    set_item(dict.get(), "screened", unsigned_integer(counts.screened));
    set_item(dict.get(), "open", unsigned_integer(counts.open));
    set_item(dict.get(), "not_worked_out", unsigned_integer(counts.not_worked_out));
    set_item(dict.get(), "folded_alike", unsigned_integer(counts.folded_alike));
    set_item(dict.get(), "passes", unsigned_integer(counts.passes));
    pyx::Ref subtrees =
        pyx::Ref::checked(PyList_New(static_cast<Py_ssize_t>(counts.folded_subtrees.size())));
    // Index i holds the subtrees whose root has i + 1 steps, so the first entry is for depth 1.
    for (std::size_t i = 0; i < counts.folded_subtrees.size(); ++i) {
        PyList_SET_ITEM(subtrees.get(), static_cast<Py_ssize_t>(i),
                        unsigned_integer(counts.folded_subtrees[i]).release());
    }
    set_item(dict.get(), "folded_subtrees", subtrees);
    set_item(dict.get(), "balances", unsigned_integer(static_cast<unsigned long long>(
                                         search.grid().balances())));
    return dict;
}

// -- the type's slots and methods -----------------------------------------

void search_dealloc(PyObject* self) noexcept {
    // Fetched first because the object's memory, its type pointer included, is gone after tp_free.
    PyTypeObject* type = Py_TYPE(self);
    delete as_search(self)->search;
    type->tp_free(self);
    Py_DECREF(type);  // a heap type's instances hold a reference to it
}

// run(seconds, prefixes): works for up to `seconds` and `prefixes` taken
// (None or inf: no limit) without the interpreter lock; True once proven.
pyx::Ref search_run(PyObject* self, PyObject* const* args, Py_ssize_t nargsf,
                    PyObject* kwnames) {
    static const pyx::Parameters params("run", "seconds", "prefixes");
    const auto [seconds, prefixes] = arguments(params, args, nargsf, kwnames);
    std::uint64_t most_taken = std::numeric_limits<std::uint64_t>::max();
    // None leaves the largest 64-bit count in place, which serves as no limit. Any other value has
    // to pass count(), whose cap of 2**62 fits the unsigned type.
    if (prefixes.value() != Py_None) {
        most_taken = static_cast<std::uint64_t>(prefixes.count(1LL << 62));
    }
    using Clock = ProgressionSearch::Clock;
    Clock::time_point deadline = Clock::time_point::max();
    const std::optional<double> limit = seconds.seconds();
    // The cap keeps the conversion and the sum in range: on a clock that counts nanoseconds in 64
    // bits, 1e9 seconds is 1e18 ticks, below the maximum of about 9.2e18.
    if (limit && *limit < 1e9) {  // beyond that, as good as none
        deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(*limit));
    }
    SearchObject* object = as_search(self);
    // The test and the set below both happen with the interpreter lock held. The flag is also
    // needed within one thread: a signal handler run while the lock is briefly retaken may call
    // this object's methods, and gets this error.
    if (object->running) {
        pyx::raise(PyExc_RuntimeError, "this search is already running in another thread");
    }
    object->running = true;
    // Clears the flag on every way out, an interrupt or engine error included; otherwise the
    // object would refuse all later calls. The lock has been retaken by then, since
    // without_interpreter_lock() restores it before it returns or throws.
    struct Done {
        SearchObject* object;
        ~Done() { object->running = false; }
    } done{object};
    const bool proven = without_interpreter_lock(
        "the progression search", [&](LockRetakeEvery20ms& retake_lock_if_due) {
            // Touches only C++ state, as the lock is released here. False means that the slice
            // ended before the list was proven, and a later run() goes on from there.
            return object->search->run(deadline, most_taken, retake_lock_if_due);
        });
    return pyx::boolean(proven);
}

// The search of a method that takes no arguments and reads it: not while a
// slice works on it without the interpreter lock.
const ProgressionSearch& idle_search(const char* method, PyObject* self, Py_ssize_t nargsf,
                                     PyObject* kwnames) {
    // The macro strips the flag bit that a vectorcall may set in nargsf, so comparing nargsf
    // itself with 0 would be wrong. Keyword names may come as null or as an empty tuple; both mean
    // none.
    if (PyVectorcall_NARGS(nargsf) != 0 || (kwnames && PyTuple_GET_SIZE(kwnames) != 0)) {
        pyx::raise(PyExc_TypeError, "%s() takes no arguments", method);
    }
    const SearchObject* object = as_search(self);
    if (object->running) {
        pyx::raise(PyExc_RuntimeError, "this search is running in another thread");
    }
    // The reference is good only while the object lives and no new slice starts, so callers use it
    // at once and do not store it.
    return *object->search;
}

pyx::Ref search_status(PyObject* self, PyObject* const*, Py_ssize_t nargsf,
                       PyObject* kwnames) {
    return status_dict(idle_search("status", self, nargsf, kwnames));
}

pyx::Ref search_rows(PyObject* self, PyObject* const*, Py_ssize_t nargsf,
                     PyObject* kwnames) {
    // rows() returns by value, so the dicts below are built from a copy and not from the search's
    // own rows.
    const std::vector<PlanRow> rows = idle_search("rows", self, nargsf, kwnames).rows();
    pyx::Ref list = pyx::Ref::checked(PyList_New(static_cast<Py_ssize_t>(rows.size())));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), row_dict(rows[i]).release());
    }
    return list;
}

// The closing null entry ends the table. The text up to "--" in each doc is the signature that
// Python's introspection reads, so it must match the names the method parses.
PyMethodDef search_methods[] = {
    PYX_METHOD("run", search_run,
               "run($self, seconds, prefixes)\n--\n\n"
               "Works on the search for up to `seconds` (None or inf: no limit) and up\n"
               "to `prefixes` prefixes taken (None: no limit, a budget of work that any\n"
               "machine spends alike), without the interpreter lock; returns True once\n"
               "the list is proven.\n"
               "Ctrl+C stops it within about 20 ms: the KeyboardInterrupt is raised and\n"
               "the search keeps what it has, so status() and rows() still answer and\n"
               "run() may go on."),
    PYX_METHOD("status", search_status,
               "status($self)\n--\n\n"
               "A dict: best (the best chance priced, None before any), upper_bound (the\n"
               "highest chance any progression not yet priced could have, at least the\n"
               "best), proven, priced, screened (bounds worked out), open (prefixes\n"
               "waiting), not_worked_out (above the engine's caps), folded_alike (priced,\n"
               "and playing as a shorter one), folded_subtrees (by depth from 1: whole\n"
               "subtrees that play as a shorter progression), balances."),
    PYX_METHOD("rows", search_rows,
               "rows($self)\n--\n\n"
               "The list so far, best first, at most `top` rows: dicts with progression\n"
               "(the row's best), beginning (the steps its members share), rare_tail\n"
               "(members differ after it, in steps played less than once in 100 runs),\n"
               "goal_chance, expected_rounds, expected_staked, expected_final_balance,\n"
               "states, plays_per_step, most_staked_units (in one run of misses),\n"
               "variants_priced and lowest_chance."),
    {nullptr, nullptr, 0, nullptr},
};

// Ends with a zero slot, where PyType_FromSpec stops reading.
PyType_Slot search_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&search_dealloc)},
    {Py_tp_methods, search_methods},
    {Py_tp_doc, const_cast<char*>("A search for the best progressions; made by progression_search().")},
    {0, nullptr},
};

// basicsize covers the whole struct, so tp_alloc reserves room for the search pointer and the flag
// as well as the object header.
PyType_Spec search_spec = {
    .name = "quindle_odds.ProgressionSearch",
    .basicsize = sizeof(SearchObject),
    .itemsize = 0,
    // Made only by progression_search(); holds no Python objects, so no GC.
    .flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION,
    .slots = search_slots,
};

}  // namespace

// PyModule_AddObjectRef takes a reference of its own, so the one held here is still ours to move
// into search_type.
void add_progression_search_type(PyObject* module) {
    pyx::Ref type = pyx::Ref::checked(PyType_FromSpec(&search_spec));
    pyx::check(PyModule_AddObjectRef(module, "ProgressionSearch", type.get()));
    search_type.keep(std::move(type));
}

const char progression_search_doc[] =
    "progression_search($module, base_unit, initial_balance, goal, max_loss, table_limit, "
    "max_steps, max_stake, top)\n--\n\n"
    "A branch and bound over every progression of 1 to max_steps steps of 1 to\n"
    "max_stake whole base units for the live plan (as live_chain() plays it),\n"
    "for the `top` best rows: returns a ProgressionSearch; its run() does the\n"
    "work. Amounts are ints or floats, rounded to cents as the live run rounds\n"
    "them; base_unit a whole number of cents above 0, initial_balance above 0,\n"
    "goal and max_loss at least 0, table_limit None (or inf) for none.";

const char prefix_bounds_doc[] =
    "_prefix_bounds($module, base_unit, initial_balance, goal, max_loss, table_limit, "
    "max_stake, prefix)\n--\n\n"
    "(the prefix's stakes then the ceiling of whole units, the prefix's stakes then\n"
    "any stake per balance until the next hit): two upper bounds at the start on\n"
    "the chance of every progression of steps 1 to max_stake that begins with\n"
    "`prefix`, each iterated until it settles. For the tests.";

// Unlike the factory, this does all its work in one call and keeps nothing: the grid lives only
// inside the unlocked work.
pyx::Ref prefix_bounds(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    static const pyx::Parameters params("_prefix_bounds", "base_unit", "initial_balance",
                                        "goal", "max_loss", "table_limit", "max_stake",
                                        "prefix");
    const auto [base_unit, initial_balance, goal, max_loss, table_limit, max_stake, prefix] =
        arguments(params, args, nargsf, kwnames);
    const LiveSettings live = grid_settings(base_unit, initial_balance, goal, max_loss,
                                            table_limit);
    const auto most = static_cast<std::uint32_t>(max_stake.count(state_cap));
    std::vector<std::uint32_t> steps;
    for (const money::Amount& step : prefix.progression()) {
        // Checked against max_stake before the cast to 32 bits: with max_stake 5, a step of 6 is
        // refused.
        if (!step.is_int || step.value > most) {
            prefix.refuse(PyExc_ValueError, "must hold whole steps from 1 to max_stake");
        }
        steps.push_back(static_cast<std::uint32_t>(step.value));
    }
    const PrefixBounds bounds = without_interpreter_lock(
        "the progression search", [&](LockRetakeEvery20ms& retake_lock_if_due) {
            // Built inside the unlocked work so that an engine cap it exceeds is also turned into
            // a ValueError.
            const ProgressionGrid grid(live.limits, live.base_unit, most);
            return prefix_bounds(grid, steps, retake_lock_if_due);
        });
    return pyx::tuple(pyx::floating(bounds.ceiling_after), pyx::floating(bounds.free_after));
}

pyx::Ref progression_search(PyObject*, PyObject* const* args, Py_ssize_t nargsf,
                            PyObject* kwnames) {
    const ProgressionSearchSettings settings = search_settings(args, nargsf, kwnames);
    // This work takes no lock retake, so signals are not checked while the constructor runs;
    // Ctrl+C takes effect afterwards.
    auto search = without_interpreter_lock(
        "the progression search", [&] { return std::make_unique<ProgressionSearch>(settings); });
    PyTypeObject* type = reinterpret_cast<PyTypeObject*>(search_type.get());
    pyx::Ref object = pyx::Ref::checked(type->tp_alloc(type, 0));
    // Ownership passes only once the object exists: if tp_alloc fails, the unique_ptr still frees
    // the search. From here search_dealloc() does.
    as_search(object.get())->search = search.release();
    as_search(object.get())->running = false;
    return object;
}

}  // namespace quindle::odds
