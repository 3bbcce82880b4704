/*
 * Prints a bracketed prefix and then the caller's formatted message; no newline is added, so
 * callers supply it.
 */
#include "face_alignment/jx_log.h"

#include <cstdarg>
#include <cstdio>

void JXLogLine(char level, const char* component, const char* function, const char* format, ...) {
    std::printf("[%c/%s] [%s] ", level, component, function);
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}
