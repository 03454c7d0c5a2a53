/*
 * Expands the two name lists twice, first to define the holders and then to fill them with
 * interned strings, so a name added to a list gets both.
 */
#include "names.hpp"

namespace quindle::names {

#define QUINDLE_DEFINE_NAME(n) constinit pyx::Immortal n;
#define QUINDLE_DEFINE_SPELLED(n, text) constinit pyx::Immortal n;
QUINDLE_NAMES(QUINDLE_DEFINE_NAME)
QUINDLE_SPELLED_NAMES(QUINDLE_DEFINE_SPELLED)
#undef QUINDLE_DEFINE_NAME
#undef QUINDLE_DEFINE_SPELLED

void intern_all() {
#define QUINDLE_INTERN_SPELLED(n, text) \
    if (!n.held()) n.keep(pyx::Ref::checked(PyUnicode_InternFromString(text)));
// The identifier doubles as the text: sleep is interned as "sleep".
#define QUINDLE_INTERN_NAME(n) QUINDLE_INTERN_SPELLED(n, #n)
    QUINDLE_NAMES(QUINDLE_INTERN_NAME)
    QUINDLE_SPELLED_NAMES(QUINDLE_INTERN_SPELLED)
#undef QUINDLE_INTERN_NAME
#undef QUINDLE_INTERN_SPELLED
}

}  // namespace quindle::names
