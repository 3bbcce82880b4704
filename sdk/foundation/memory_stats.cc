/*
 * Queries the Mach statistics provider for memory and CPU figures and turns its error codes into
 * plain return values. The memory functions log a failure as a warning and return 0, so a caller
 * cannot tell a failed query from a true zero. GetFreeMBytes builds on two of the other queries,
 * while the simple process figures share ProcessFigure.
 */
#include "sdk/foundation/memory_stats.h"

#include "platform/mach/mach_stats.h"
#include "sdk/foundation/key_point_log.h"

namespace vqailib {
namespace memory {

namespace {

constexpr NimboAILoggerLevel kInfo = 0;
constexpr NimboAILoggerLevel kWarning = -2;

// A process figure: its error is reported as the task query's.
template <typename Query>
uint64_t ProcessFigure(Query query) {
    uint64_t bytes = 0;
    const int error = query(*GetMachStatsProvider(), &bytes);
    if (error != 0) {
        LogKeyPoint(kWarning, "[mem] Calling task_info failed : %i\n", error);
        return 0;
    }
    return bytes;
}

}  // namespace

uint64_t GetProcessAviableBytes() {
    uint64_t bytes = 0;
    MachAvailableSource source = MachAvailableSource::kProcess;
    const int error = GetMachStatsProvider()->AvailableBytes(&bytes, &source);
    if (error != 0) {
        LogKeyPoint(kWarning, "[mem] Calling task_info failed : %i\n", error);
        return 0;
    }
    if (source == MachAvailableSource::kLimit) {
        LogKeyPoint(kInfo, "[mem] aviable limit memory : %llu MB\n", static_cast<unsigned long long>(bytes >> 20));
    } else {
        LogKeyPoint(kInfo, "[mem] aviable proc memory : %llu MB\n", static_cast<unsigned long long>(bytes >> 20));
    }
    return bytes;
}

uint64_t GetUsedBytes() {
    return ProcessFigure([](MachStatsProvider& p, uint64_t* bytes) { return p.FootprintBytes(bytes); });
}

uint64_t GetInternalVMBytes() {
    return ProcessFigure([](MachStatsProvider& p, uint64_t* bytes) { return p.InternalBytes(bytes); });
}

uint64_t GetFreeBytes() {
    uint64_t bytes = 0;
    const int error = GetMachStatsProvider()->SystemFreeBytes(&bytes);
    if (error != 0) {
        LogKeyPoint(kWarning, "[mem] Calling host_statistics failed : %i\n", error);
        return 0;
    }
    LogKeyPoint(kInfo, "[mem] free memory : %lu MB\n", static_cast<unsigned long>(bytes >> 20));
    return bytes;
}

uint64_t GetFreeMBytes(unsigned long long threshold) {
    const uint64_t free = GetFreeBytes();
    const uint64_t available = GetProcessAviableBytes();
    // An available figure of 0 may mean a failed query, so it is ignored and the system figure
    // stands. A failed system query gives 0 whatever the process figure is.
    const uint64_t bytes = available != 0 && available < free ? available : free;
    const unsigned long long mb = bytes >> 20;
    // With 300 MiB free, 200 MiB available and a threshold of 250, mb is 200 and the warning is
    // logged; a value equal to the threshold counts as enough.
    if (mb < threshold) {
        LogKeyPoint(kWarning, "[mem] memory is low then thresold : %llu (< %llu)\n", mb, threshold);
    } else {
        LogKeyPoint(kInfo, "[mem] memory free : %llu (>= thresold:%llu)\n", mb, threshold);
    }
    return mb;
}

uint64_t GetDirtyVMBytes() {
    uint64_t bytes = 0;
    const int error = GetMachStatsProvider()->DirtyBytes(&bytes);
    if (error != 0) {
        LogKeyPoint(kWarning, "[mem] Calling vm_region failed : %i\n", error);
        return 0;
    }
    return bytes;
}

double GetCpuUsage() {
    double percent = 0.0;
    // Unlike the memory figures, a failure here is not logged; a negative percentage is treated as
    // a failure too.
    if (GetMachStatsProvider()->CpuPercent(&percent) != 0 || percent < 0.0) {
        return -1.0;
    }
    return percent;
}

}  // namespace memory
}  // namespace vqailib
