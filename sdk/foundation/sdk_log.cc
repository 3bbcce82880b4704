/*
 * Builds a log line in memory from a fixed prefix and the caller's formatted text, then writes it
 * with one fwrite.
 */
#include "sdk/foundation/sdk_log.h"

#include <cstdarg>
#include <string>

namespace vqailib {

void SdkLogLine(std::FILE* stream, const char* function, const char* tag, int line, const char* format, ...) {
    // One write per line, so lines of two threads do not interleave.
    std::string text;
    char prefix[256];
    const int n = std::snprintf(prefix, sizeof(prefix), "%s [%s - %d] ", function, tag, line);
    if (n > 0) {
        // snprintf returns the length it wanted, not what it stored: a 300-character prefix is cut
        // to the 255 that fit.
        text.assign(prefix, static_cast<size_t>(n) < sizeof(prefix) ? static_cast<size_t>(n) : sizeof(prefix) - 1);
    }
    va_list args;
    va_start(args, format);
    va_list measure;
    // Measuring uses up a va_list, so it works on a copy and args stays fresh for the real
    // formatting.
    va_copy(measure, args);
    const int len = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (len > 0) {
        const size_t start = text.size();
        text.resize(start + static_cast<size_t>(len) + 1);
        std::vsnprintf(&text[start], static_cast<size_t>(len) + 1, format, args);
        text.resize(start + static_cast<size_t>(len));
    }
    va_end(args);
    std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace vqailib
