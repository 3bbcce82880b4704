#ifndef NIMBO_3DFACELIB_ARGUMENTCHECK_H_
#define NIMBO_3DFACELIB_ARGUMENTCHECK_H_

#include <stdexcept>

// The geometry kernels refuse matrices of the wrong size by throwing
// std::invalid_argument(text); the flat interface catches it.
inline void RequireArgument(bool condition, const char* text) {
    if (!condition) throw std::invalid_argument(text);
}

#endif  // NIMBO_3DFACELIB_ARGUMENTCHECK_H_
