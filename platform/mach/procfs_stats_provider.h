#ifndef PLATFORM_MACH_PROCFS_STATS_PROVIDER_H_
#define PLATFORM_MACH_PROCFS_STATS_PROVIDER_H_

#include <mutex>

#include "platform/mach/mach_stats.h"

// Figures from /proc and the cgroup v2 files of the process: available is
// memory.max - memory.current under a limit, else MemAvailable; footprint
// VmRSS; internal RssAnon; free MemAvailable; dirty Private_Dirty +
// Shared_Dirty of smaps_rollup. Reads are bounded; a missing file or field
// gives its errno (ENOENT when a field is absent).
class ProcfsStatsProvider : public MachStatsProvider {
public:
    int AvailableBytes(uint64_t* bytes, MachAvailableSource* source) override;
    int FootprintBytes(uint64_t* bytes) override;
    int InternalBytes(uint64_t* bytes) override;
    int SystemFreeBytes(uint64_t* bytes) override;
    int DirtyBytes(uint64_t* bytes) override;
    // The first call measures since the process started.
    int CpuPercent(double* percent) override;

private:
    std::mutex mutex_;  // guards the previous CPU sample
    bool sampled_ = false;
    double last_cpu_seconds_ = 0.0;
    double last_wall_seconds_ = 0.0;
};

#endif  // PLATFORM_MACH_PROCFS_STATS_PROVIDER_H_
