#ifndef PLATFORM_MACH_MACH_STATS_H_
#define PLATFORM_MACH_MACH_STATS_H_

// Stand-in for the kernel statistics the memory figures come from: a
// provider answers each figure or an error code (an errno value), and can be
// replaced, so the figures are testable with made-up numbers. The default
// provider reads procfs and the cgroup of the process.

#include <cstdint>
#include <memory>

// Where the bytes a process may still allocate come from.
enum class MachAvailableSource {
    kProcess,  // what the system still has available
    kLimit,    // what is left under the process's memory limit
};

class MachStatsProvider {
public:
    virtual ~MachStatsProvider() = default;
    // Each returns 0 and stores the figure, or returns a non-zero error code.
    // Bytes the process may still allocate and where the figure comes from.
    virtual int AvailableBytes(uint64_t* bytes, MachAvailableSource* source) = 0;
    // Resident bytes of the process (its footprint).
    virtual int FootprintBytes(uint64_t* bytes) = 0;
    // Resident anonymous bytes (memory the process itself made).
    virtual int InternalBytes(uint64_t* bytes) = 0;
    // Bytes the system could hand out now.
    virtual int SystemFreeBytes(uint64_t* bytes) = 0;
    // Dirtied bytes of all regions of the process.
    virtual int DirtyBytes(uint64_t* bytes) = 0;
    // CPU time of the process's threads since the previous call over the time
    // elapsed, in percent of one core (100 = one busy core).
    virtual int CpuPercent(double* percent) = 0;
    // Physical memory of the machine. The default asks sysconf for the page
    // count and size; a provider may answer its own figure.
    virtual int PhysicalMemoryBytes(uint64_t* bytes);
};

// The provider in use (the procfs one unless replaced).
std::shared_ptr<MachStatsProvider> GetMachStatsProvider();
// Replaces the provider; null restores the procfs one.
void SetMachStatsProvider(std::shared_ptr<MachStatsProvider> provider);

#endif  // PLATFORM_MACH_MACH_STATS_H_
