/*
 * Writes one log message to standard error in two parts, a fixed prefix and the caller's formatted
 * text.
 */
#include "3DFaceLib/VQFace3DLog.h"

#include <cstdarg>
#include <cstdio>

void VQFace3DLogLine(const char* operation, const char* file, int line, const char* format, ...) {
    std::fprintf(stderr, "[%s] %s [%s - %d] ", "VQ3DMM", operation, file, line);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}
