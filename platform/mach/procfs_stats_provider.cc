/*
 * Answers memory and CPU figures from text files under /proc and /sys/fs/cgroup and from the
 * system clocks, read anew on each call. Memory methods look up a named kilobyte line through one
 * shared parser, but the available figure first tries the process's cgroup limit. Failures come
 * back as errno values, and a byte count is stored only on success. Only the CPU figure keeps
 * state between calls, under a mutex.
 */
#include "platform/mach/procfs_stats_provider.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

// Every file read here is a few KiB; the cap keeps a surprise from growing.
constexpr size_t kMaxStatFileBytes = 64 * 1024;

int ReadSmallFile(const char* path, std::string* text) {
    std::FILE* file = std::fopen(path, "re");
    if (!file) {
        return errno ? errno : ENOENT;
    }
    text->clear();
    char chunk[4096];
    size_t got = 0;
    // The cap is tested before each read, so the text can pass it by less than one chunk; whatever
    // follows is dropped without an error.
    while (text->size() < kMaxStatFileBytes && (got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
        text->append(chunk, got);
    }
    // The error is taken before fclose, which may change errno.
    const int error = std::ferror(file) ? (errno ? errno : EIO) : 0;
    std::fclose(file);
    return error;
}

// Value of a "Name:   123 kB" line, in bytes.
int ReadKilobyteField(const char* path, const char* name, uint64_t* bytes) {
    std::string text;
    const int error = ReadSmallFile(path, &text);
    if (error != 0) {
        return error;
    }
    const std::string key = std::string(name) + ":";
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // The colon in the key stops a name from matching a longer one that begins with it.
        // strtoull skips the padding and stops at the unit, so "VmRSS:   123 kB" gives 123 * 1024
        // = 125952.
        if (line.compare(0, key.size(), key) == 0) {
            *bytes = std::strtoull(line.c_str() + key.size(), nullptr, 10) * 1024u;
            return 0;
        }
        if (end == std::string::npos) {
            break;
        }
        at = end + 1;
    }
    return ENOENT;
}

int ReadCgroupValue(const std::string& dir, const char* file, std::string* value) {
    const int error = ReadSmallFile((dir + "/" + file).c_str(), value);
    // The trailing newline has to go, or the comparison with "max" in AvailableBytes would not
    // match.
    while (!value->empty() && (value->back() == '\n' || value->back() == ' ')) {
        value->pop_back();
    }
    return error;
}

// Folder of the process's cgroup v2, or "" when there is none.
std::string CgroupDir() {
    std::string text;
    if (ReadSmallFile("/proc/self/cgroup", &text) != 0) {
        return std::string();
    }
    const size_t at = text.find("0::");
    if (at == std::string::npos || (at != 0 && text[at - 1] != '\n')) {
        return std::string();
    }
    const size_t end = text.find('\n', at);
    // Skips the three characters of "0::", so "0::/a/b" gives "/sys/fs/cgroup/a/b".
    return "/sys/fs/cgroup" + text.substr(at + 3, end == std::string::npos ? std::string::npos : end - at - 3);
}

double ClockSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Seconds since boot at which the process started, or a negative value.
double ProcessStartSeconds() {
    std::string text;
    if (ReadSmallFile("/proc/self/stat", &text) != 0) {
        return -1.0;
    }
    // The command name in parentheses may itself hold spaces or ')', so the search starts from the
    // last one.
    size_t at = text.rfind(')');
    if (at == std::string::npos) {
        return -1.0;
    }
    // Field 22 is the start time; the text after ')' begins at field 3.
    for (int field = 3; field < 22; ++field) {
        at = text.find(' ', at + 1);
        if (at == std::string::npos) {
            return -1.0;
        }
    }
    const long ticks = sysconf(_SC_CLK_TCK);
    return ticks > 0 ? static_cast<double>(std::strtoull(text.c_str() + at + 1, nullptr, 10)) / ticks : -1.0;
}

}  // namespace

int ProcfsStatsProvider::AvailableBytes(uint64_t* bytes, MachAvailableSource* source) {
    const std::string dir = CgroupDir();
    std::string max;
    std::string current;
    // A memory.max of "max" means no limit; that, or a failed read of either file, falls through
    // to the system-wide figure.
    if (!dir.empty() && ReadCgroupValue(dir, "memory.max", &max) == 0 && max != "max" && !max.empty() &&
        ReadCgroupValue(dir, "memory.current", &current) == 0) {
        // Usage can exceed the limit, and the unsigned difference would then wrap: limit 1000 with
        // 1200 used gives 0.
        const uint64_t limit = std::strtoull(max.c_str(), nullptr, 10);
        const uint64_t used = std::strtoull(current.c_str(), nullptr, 10);
        *bytes = limit > used ? limit - used : 0;
        *source = MachAvailableSource::kLimit;
        return 0;
    }
    *source = MachAvailableSource::kProcess;
    return ReadKilobyteField("/proc/meminfo", "MemAvailable", bytes);
}

int ProcfsStatsProvider::FootprintBytes(uint64_t* bytes) { return ReadKilobyteField("/proc/self/status", "VmRSS", bytes); }

int ProcfsStatsProvider::InternalBytes(uint64_t* bytes) {
    return ReadKilobyteField("/proc/self/status", "RssAnon", bytes);
}

int ProcfsStatsProvider::SystemFreeBytes(uint64_t* bytes) {
    return ReadKilobyteField("/proc/meminfo", "MemAvailable", bytes);
}

int ProcfsStatsProvider::DirtyBytes(uint64_t* bytes) {
    uint64_t priv = 0;
    uint64_t shared = 0;
    // Both parts must be read before the sum is stored, so a failure never leaves a partial
    // figure.
    int error = ReadKilobyteField("/proc/self/smaps_rollup", "Private_Dirty", &priv);
    if (error == 0) {
        error = ReadKilobyteField("/proc/self/smaps_rollup", "Shared_Dirty", &shared);
    }
    if (error != 0) {
        return error;
    }
    *bytes = priv + shared;
    return 0;
}

int ProcfsStatsProvider::CpuPercent(double* percent) {
    const double cpu = ClockSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double wall = ClockSeconds(CLOCK_BOOTTIME);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!sampled_) {
        const double start = ProcessStartSeconds();
        // Without a start time the window opens now, so elapsed is 0 and this call answers 0.
        last_wall_seconds_ = start >= 0.0 ? start : wall;
        last_cpu_seconds_ = 0.0;
        sampled_ = true;
    }
    // CPU time sums over threads, so 3 s used in 2 s elapsed gives 150. All callers share one
    // previous sample, so each call shortens the window of the next.
    const double elapsed = wall - last_wall_seconds_;
    const double used = cpu - last_cpu_seconds_;
    *percent = elapsed > 0.0 && used > 0.0 ? used / elapsed * 100.0 : 0.0;
    last_cpu_seconds_ = cpu;
    last_wall_seconds_ = wall;
    return 0;
}
