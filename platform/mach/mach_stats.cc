/*
 * Holds the one provider of memory and CPU figures that the process uses, starting with the procfs
 * one. Reads and replacements go through atomic operations on a shared slot, so a caller keeps its
 * provider alive after a swap.
 */
#include "platform/mach/mach_stats.h"

#include <atomic>
#include <cerrno>
#include <unistd.h>

#include "platform/mach/procfs_stats_provider.h"

namespace {

std::shared_ptr<MachStatsProvider>& ProviderSlot() {
    static std::shared_ptr<MachStatsProvider> provider = std::make_shared<ProcfsStatsProvider>();
    return provider;
}

}  // namespace

std::shared_ptr<MachStatsProvider> GetMachStatsProvider() { return std::atomic_load(&ProviderSlot()); }

void SetMachStatsProvider(std::shared_ptr<MachStatsProvider> provider) {
    if (!provider) {
        provider = std::make_shared<ProcfsStatsProvider>();
    }
    std::atomic_store(&ProviderSlot(), std::move(provider));
}

int MachStatsProvider::PhysicalMemoryBytes(uint64_t* bytes) {
    // sysconf can return -1 without setting errno, so a stale code is cleared first.
    errno = 0;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        return errno ? errno : EINVAL;
    }
    *bytes = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
    return 0;
}
