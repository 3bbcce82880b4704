#include "platform/mach/mach_stats.h"

#include <atomic>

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
