/*
 * Returns the library version as a string literal, which callers must not free.
 */
#include "krn/core/version.h"

namespace krni {

const char* GetVersion() { return "0.1.0"; }

}  // namespace krni
