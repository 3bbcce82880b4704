/*
 * Prints a log line in two writes to the same stream, a fixed prefix and then the caller's
 * formatted message, and adds no newline of its own.
 */
#include "krn/core/macro.h"

#include <cstdarg>

namespace krni {

void LogLine(std::FILE* stream, char level, const char* tag, const char* function, const char* file, int line,
             const char* format, ...) {
    std::fprintf(stream, "%c/%s: %s [File %s][Line %d] ", level, tag, function, file, line);
    va_list args;
    va_start(args, format);
    std::vfprintf(stream, format, args);
    va_end(args);
}

}  // namespace krni
