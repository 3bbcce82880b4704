#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <vector>

#include "platform/mach/mach_stats.h"
#include "platform/mach/procfs_stats_provider.h"

namespace {

TEST(ProcfsStatsTest, FiguresOfThisProcess) {
    ProcfsStatsProvider stats;
    uint64_t available = 0;
    MachAvailableSource source = MachAvailableSource::kProcess;
    ASSERT_EQ(stats.AvailableBytes(&available, &source), 0);
    uint64_t free = 0;
    ASSERT_EQ(stats.SystemFreeBytes(&free), 0);
    EXPECT_GT(free, 0u);
    if (source == MachAvailableSource::kProcess) {
        EXPECT_GT(available, 0u);
    }

    uint64_t footprint = 0;
    uint64_t internal = 0;
    ASSERT_EQ(stats.FootprintBytes(&footprint), 0);
    ASSERT_EQ(stats.InternalBytes(&internal), 0);
    EXPECT_GT(footprint, 0u);
    EXPECT_LE(internal, footprint);
    EXPECT_EQ(footprint % 1024, 0u);

    // Touching 8 MiB dirties at least that much.
    uint64_t dirty_before = 0;
    ASSERT_EQ(stats.DirtyBytes(&dirty_before), 0);
    std::vector<char> block(8u << 20, 1);
    uint64_t dirty_after = 0;
    ASSERT_EQ(stats.DirtyBytes(&dirty_after), 0);
    EXPECT_GE(dirty_after + 1024 * 1024, dirty_before + block.size());

    // Physical memory is whole pages and holds at least what is resident.
    uint64_t physical = 0;
    ASSERT_EQ(stats.PhysicalMemoryBytes(&physical), 0);
    EXPECT_GE(physical, footprint);
    EXPECT_EQ(physical % 4096, 0u);
}

TEST(ProcfsStatsTest, CpuLoadSinceThePreviousCall) {
    ProcfsStatsProvider stats;
    double percent = -1.0;
    ASSERT_EQ(stats.CpuPercent(&percent), 0);  // since the process started
    EXPECT_GE(percent, 0.0);

    // Until this thread has used 20 ms of CPU (however loaded the machine is):
    // the load since the previous call is then above zero.
    const auto thread_cpu = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return ts.tv_sec + ts.tv_nsec * 1e-9;
    };
    const double until = thread_cpu() + 0.02;
    std::atomic<unsigned> spin{0};
    while (thread_cpu() < until) {
        spin.fetch_add(1, std::memory_order_relaxed);
    }
    ASSERT_EQ(stats.CpuPercent(&percent), 0);
    EXPECT_GT(percent, 0.0);
}

TEST(ProcfsStatsTest, ProviderCanBeReplacedAndRestored) {
    const auto original = GetMachStatsProvider();
    ASSERT_NE(original, nullptr);
    auto mine = std::make_shared<ProcfsStatsProvider>();
    SetMachStatsProvider(mine);
    EXPECT_EQ(GetMachStatsProvider(), mine);
    SetMachStatsProvider(nullptr);
    EXPECT_NE(GetMachStatsProvider(), nullptr);
    EXPECT_NE(GetMachStatsProvider(), mine);
}

}  // namespace
