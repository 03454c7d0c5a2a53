/*
 * Expands one name list twice, into constant-initialised globals and into the code that fills
 * them.
 */
#include "names.hpp"

namespace installer::names {

#define INSTALLER_DEFINE_NAME(n, text) constinit pyx::Immortal n;
INSTALLER_NAMES(INSTALLER_DEFINE_NAME)
#undef INSTALLER_DEFINE_NAME

void intern_all() {
// Skipping held names lets a call after a partial failure fill only the rest.
#define INSTALLER_INTERN_NAME(n, text) \
    if (!n.held()) n.keep(pyx::Ref::checked(PyUnicode_InternFromString(text)));
    INSTALLER_NAMES(INSTALLER_INTERN_NAME)
#undef INSTALLER_INTERN_NAME
}

}  // namespace installer::names
