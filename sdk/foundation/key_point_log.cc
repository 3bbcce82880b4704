/*
 * Formats key-point lines and passes them to an installed agent, the console, or both. LogKeyPoint
 * is the usual way in: it asks both level questions first, formats only if one answer is yes, then
 * hands the same line to each taker. The agent pointer is the shared state; it is read atomically,
 * while replacing it and printing through it are serialized by one mutex.
 */
#include "sdk/foundation/key_point_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <new>

namespace vqailib {

namespace {

std::mutex& LoggerMutex() {
    static std::mutex mutex;
    return mutex;
}

// Read without the logger mutex (atomic shared-pointer access), so asking the
// agent never waits for a PrintLog in progress.
std::shared_ptr<NimboAILogger>& InstalledAgent() {
    // A function-local static is built on first use, so a key point logged during static
    // initialization still finds a valid, empty pointer.
    static std::shared_ptr<NimboAILogger> agent;
    return agent;
}

std::shared_ptr<NimboAILogger> LoadAgent() { return std::atomic_load(&InstalledAgent()); }

// Set while this thread is inside the agent's PrintLog.
thread_local bool t_in_print_log = false;

int VFormatAppend(std::string* out, const char* format, va_list args) {
    va_list measure;
    // The measuring pass consumes its argument list, so it works on a copy and leaves args intact
    // for the writing pass below.
    va_copy(measure, args);
    const int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (!out || n <= 0) {
        return n;
    }
    const size_t start = out->size();
    try {
        // The extra byte holds the terminator vsnprintf writes, and the second resize drops it.
        // Appending 5 characters to the 10-character prefix grows the string to 16, then cuts it
        // to 15.
        out->resize(start + static_cast<size_t>(n) + 1);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    std::vsnprintf(&(*out)[start], static_cast<size_t>(n) + 1, format, args);
    out->resize(start + static_cast<size_t>(n));
    return n;
}

}  // namespace

void SetKeyPointCheckLogAgent(std::shared_ptr<NimboAILogger> agent) {
    std::shared_ptr<NimboAILogger> previous;
    {
        std::lock_guard<std::mutex> lock(LoggerMutex());
        previous = std::atomic_exchange(&InstalledAgent(), std::move(agent));
        // Released under the mutex: no PrintLog of the old agent is in progress.
        previous.reset();
    }
}

bool NeedKeyPointLog(NimboAILoggerLevel level) {
    // The local shared pointer keeps the agent alive through the call, even if another thread
    // installs a different one meanwhile.
    const std::shared_ptr<NimboAILogger> agent = LoadAgent();
    return agent ? agent->NeedLog(level) : false;
}

bool NeedKeyPointLogConsole(NimboAILoggerLevel level) {
    const std::shared_ptr<NimboAILogger> agent = LoadAgent();
    return agent ? agent->NeedLogConsole(level) : true;
}

void PrintKeyPointLog(NimboAILoggerLevel level, const std::string& line) {
    if (t_in_print_log) {
        return;  // the agent logging from its own PrintLog would lock the held mutex again
    }
    std::lock_guard<std::mutex> lock(LoggerMutex());
    const std::shared_ptr<NimboAILogger> agent = LoadAgent();
    if (agent) {
        // Clearing the flag in a destructor also covers a PrintLog that throws; otherwise this
        // thread's later lines would all be dropped.
        struct InPrintLog {
            InPrintLog() { t_in_print_log = true; }
            ~InPrintLog() { t_in_print_log = false; }
        } in_print_log;
        agent->PrintLog(level, line);
    }
}

void PrintKeyPointLogToConsole(NimboAILoggerLevel level, const std::string& line) {
    std::FILE* stream = nullptr;
    if (level == 0 || level == -1) {
        stream = stdout;
    } else if (level == -2 || level == -3) {
        stream = stderr;
    }
    if (stream) {
        std::fprintf(stream, "%s\n", line.c_str());
    }
}

int FormatString(std::string* out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = VFormatAppend(out, format, args);
    va_end(args);
    return n;
}

void LogKeyPoint(NimboAILoggerLevel level, const char* format, ...) {
    const bool need = NeedKeyPointLog(level);
    const bool console = NeedKeyPointLogConsole(level);
    if (!need && !console) {
        return;
    }
    std::string line = "[NimboAI] ";
    va_list args;
    va_start(args, format);
    // The result is not checked: if formatting fails or yields nothing, the bare prefix is still
    // sent.
    VFormatAppend(&line, format, args);
    va_end(args);
    if (need) {
        PrintKeyPointLog(level, line);
    }
    if (console) {
        PrintKeyPointLogToConsole(level, line);
    }
}

}  // namespace vqailib
