#ifndef SDK_FOUNDATION_MEMORY_STATS_H_
#define SDK_FOUNDATION_MEMORY_STATS_H_

#include <cstdint>

// Memory and CPU figures of the process, logged as key points ("[mem] ..."
// lines at level 0, failures at -2 with the error code). None throws; failed
// memory figures are 0, a failed CPU figure is -1.0.
namespace vqailib {
namespace memory {

// Bytes the process may still allocate (under its limit when it has one).
uint64_t GetProcessAviableBytes();
// The process's footprint.
uint64_t GetUsedBytes();
// Memory the process itself made.
uint64_t GetInternalVMBytes();
// Bytes the system could hand out now.
uint64_t GetFreeBytes();
// Free MiB: the smaller of the system's free bytes and the process's
// available bytes (when these are not 0), shifted right by 20. Logs at -2
// when below threshold, else at 0.
uint64_t GetFreeMBytes(unsigned long long threshold);
// Dirtied bytes of all regions of the process.
uint64_t GetDirtyVMBytes();
// CPU load in percent of one core since the previous call (100 = one busy
// core), or -1.0.
double GetCpuUsage();

}  // namespace memory
}  // namespace vqailib

#endif  // SDK_FOUNDATION_MEMORY_STATS_H_
