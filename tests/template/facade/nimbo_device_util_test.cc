// Device classification: the derivation steps as pure functions over a table
// of platform strings, the level and RAM tables, and the process-wide cached
// path (first calls from several threads, an injected failing provider).

#include <sys/utsname.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/mach/mach_stats.h"
#include "template/facade/nimbo_device_util.h"

namespace {

// Every figure fails, as a broken kernel interface would.
class FailingDeviceStats : public MachStatsProvider {
public:
    // A non-zero return means failure, and the output is left unwritten, so a caller that ignored
    // the code would see only its own initial value.
    int AvailableBytes(uint64_t*, MachAvailableSource*) override { return EIO; }
    int FootprintBytes(uint64_t*) override { return EIO; }
    int InternalBytes(uint64_t*) override { return EIO; }
    int SystemFreeBytes(uint64_t*) override { return EIO; }
    int DirtyBytes(uint64_t*) override { return EIO; }
    int CpuPercent(double*) override { return EIO; }
    int PhysicalMemoryBytes(uint64_t*) override { return EIO; }
};

// Fixed figures, to see the MiB conversion.
class FixedDeviceStats : public FailingDeviceStats {
public:
    // The comma operator stores the figure and then returns 0 for success. 3 MiB plus 512 KiB is
    // 3670016 bytes, or 3.5 MiB.
    int SystemFreeBytes(uint64_t* bytes) override { return *bytes = 3 * 1024 * 1024 + 512 * 1024, 0; }
    int FootprintBytes(uint64_t* bytes) override { return *bytes = 1024 * 1024, 0; }
};

}  // namespace

TEST(NimboDeviceUtil, PlatformStringsThroughNameCpuAndDeviceLevel) {
    // The prefix is case-sensitive: "iphone12,1" gets the fallback name. An unlisted number gives
    // a "new" name, and the part after the comma can matter: "iPad3,2" is an iPad 3 but "iPad3,9"
    // an iPad 4. CPU levels 4 to 6 map to device level 1, 8 to 2, 9 and 10 to 3, 11 and 12 to 4,
    // and both 1 to 3 and 13 to 14 map to 5.
    const struct {
        const char* platform;
        const char* name;
        int64_t cpu;
        int64_t device;
    } cases[] = {
        {"x86_64", "Simulator", 14, 5},   {"i386", "Simulator", 14, 5},         {"iPhone14,2", "new iPhone", 14, 5},
        {"iPhone3,9", "iPhone 4", 4, 1},  {"iPad3,9", "iPad 4", 6, 1},          {"iPad3,2", "iPad 3", 5, 1},
        {"iPod8,1", "new iPodTouch", 10, 3}, {"iPod6,1", "iPodTouch 6", 8, 2},  {"iPod9,2", "new iPodTouch", 10, 3},
        {"iPhone", "iPhone", 2, 5},       {"AppleTV5,3", "Kavelo", 14, 5},      {"Unknown Device", "Kavelo", 14, 5},
        {"iPhone12,1", "iPhone 11", 13, 5}, {"iPad8,1", "iPad Pro 3", 12, 4},   {"iPad8,8", "iPad Pro 3", 12, 4},
        {"iPhone2,1", "iPhone 3GS", 3, 5}, {"iPhone8,1", "iPhone 6s", 9, 3},    {"iPad0,1", "iPad", 4, 1},
        {"iPad99,1", "new iPad", 11, 4},  {"iphone12,1", "Kavelo", 14, 5},      {"iPod1,1", "iPodTouch", 1, 5},
    };
    for (const auto& c : cases) {
        const std::string name = NimboDeviceUtil::deviceTypeForPlatform(c.platform);
        EXPECT_EQ(name, c.name) << c.platform;
        // Each step takes the result of the one before, not the table's value, so a wrong name can
        // also show up as wrong levels.
        const int64_t cpu = NimboDeviceUtil::cpuLevelForDeviceType(name);
        EXPECT_EQ(cpu, c.cpu) << c.platform;
        EXPECT_EQ(NimboDeviceUtil::deviceLevelForCPULevel(cpu), c.device) << c.platform;
    }
    EXPECT_EQ(NimboDeviceUtil::deviceLevelEnumToLevelName(5), "veryhigh");
}

TEST(NimboDeviceUtil, PrefixIntegerScanning) {
    // Blanks before the prefix or the number are skipped, a sign is accepted, and the scan stops
    // at the first non-digit: "  iPad 7,1" gives 7. The prefix may be missing, no digits give -1,
    // and overflow saturates. The last row catches a scan that clamps to INT64_MAX before
    // negating, which would end one above INT64_MIN.
    const struct {
        const char* platform;
        const char* prefix;
        int64_t expected;
    } cases[] = {
        {"iPhone14,2", "iPhone", 14},
        {"iPhone", "iPhone", -1},
        {"  iPad 7,1", "iPad", 7},
        {"iPhone-3", "iPhone", -3},
        {"iPhone+8", "iPhone", 8},
        {"42", "iPhone", 42},
        {"iPodX", "iPod", -1},
        {"iPhone99999999999999999999", "iPhone", INT64_MAX},
        {"iPhone-99999999999999999999", "iPhone", INT64_MIN},
        {"iPhone-9223372036854775808", "iPhone", INT64_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NimboDeviceUtil::getTypeInteger(c.platform, c.prefix), c.expected) << c.platform;
    }
}

TEST(NimboDeviceUtil, RamLevelsLevelNamesAndVersions) {
    EXPECT_EQ(NimboDeviceUtil::ramLevelForBytes(0), 64);
    // These sit on either side of 96 MiB, halfway between the 64 and 128 levels. Likewise one byte
    // short of 3584 MiB still gives 3072, but the step to 6144 comes at 5000 MiB, not at the
    // midpoint of 5120.
    EXPECT_EQ(NimboDeviceUtil::ramLevelForBytes(100663295ull), 64);
    EXPECT_EQ(NimboDeviceUtil::ramLevelForBytes(100663296ull), 128);
    EXPECT_EQ(NimboDeviceUtil::ramLevelForBytes(3758096383ull), 3072);
    EXPECT_EQ(NimboDeviceUtil::ramLevelForBytes(5242879999ull), 4096);
    EXPECT_EQ(NimboDeviceUtil::ramLevelForBytes(5242880000ull), 6144);

    // Levels outside 1 to 5 have no name and are not clamped. In the other direction an unknown
    // name gives 0, as "medium" does, because level 3 is called "middle".
    EXPECT_EQ(NimboDeviceUtil::deviceLevelEnumToLevelName(0), std::nullopt);
    EXPECT_EQ(NimboDeviceUtil::deviceLevelEnumToLevelName(6), std::nullopt);
    EXPECT_EQ(NimboDeviceUtil::deviceLevelEnumToLevelName(1), "verylow");
    EXPECT_EQ(NimboDeviceUtil::deviceLevelNameToLevelEnum("medium"), 0);
    EXPECT_EQ(NimboDeviceUtil::deviceLevelNameToLevelEnum("middle"), 3);
    EXPECT_EQ(NimboDeviceUtil::deviceLevelNameToLevelEnum("veryhigh"), 5);

    // Only the leading major.minor number counts, so the second dot ends it; text without a
    // leading number gives 0. FLOAT_EQ is used because 14.2 has no exact float form.
    EXPECT_FLOAT_EQ(NimboDeviceUtil::systemVersionFromString("14.2.1"), 14.2f);
    EXPECT_FLOAT_EQ(NimboDeviceUtil::systemVersionFromString("6.1.0-13-amd64"), 6.1f);
    EXPECT_FLOAT_EQ(NimboDeviceUtil::systemVersionFromString(" 9"), 9.0f);
    EXPECT_FLOAT_EQ(NimboDeviceUtil::systemVersionFromString("abc"), 0.0f);
    EXPECT_FLOAT_EQ(NimboDeviceUtil::systemVersionFromString(""), 0.0f);
}

TEST(NimboDeviceUtil, CachedValuesAgreeAcrossFirstCallers) {
    // The vectors get their full size up front so that each thread writes only its own element and
    // nothing is reallocated. The tests above do not call these cached getters, so the calls here
    // can be the first ones; a test that calls them earlier would take that away.
    std::vector<std::string> platforms(8);
    std::vector<int64_t> levels(8), rams(8);
    std::vector<float> versions(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < 8; ++i) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run.
        threads.emplace_back([&, i] {
            platforms[i] = NimboDeviceUtil::kztGetPlatformType();
            levels[i] = NimboDeviceUtil::deviceLevel();
            rams[i] = NimboDeviceUtil::kztRAMLevel();
            versions[i] = NimboDeviceUtil::kztSystemVersion();
        });
    }
    // Joining first makes every thread's writes visible to the comparisons and keeps the captured
    // vectors alive long enough.
    for (auto& t : threads) t.join();
    for (size_t i = 1; i < 8; ++i) {
        EXPECT_EQ(platforms[i], platforms[0]);
        EXPECT_EQ(levels[i], levels[0]);
        EXPECT_EQ(rams[i], rams[0]);
        EXPECT_EQ(versions[i], versions[0]);
    }
    // Agreement alone would not show that the cached platform is right, so it is also compared
    // with a direct uname call.
    struct utsname names;
    ASSERT_EQ(uname(&names), 0);
    EXPECT_EQ(platforms[0], names.machine);
    // The cached getters must match the pure steps for the same platform: on "x86_64" that is
    // "Simulator" and CPU level 14.
    EXPECT_EQ(NimboDeviceUtil::kztGetDeviceType(), NimboDeviceUtil::deviceTypeForPlatform(platforms[0]));
    EXPECT_EQ(NimboDeviceUtil::kztCPULevel(), NimboDeviceUtil::cpuLevelForDeviceType(NimboDeviceUtil::kztGetDeviceType()));
    EXPECT_GT(rams[0], 64);  // any machine running these tests has more than 96 MiB
    EXPECT_GT(versions[0], 0.0f);
}

TEST(NimboDeviceUtil, MemoryFiguresComeFromTheProviderAndFailToZero) {
    // The provider is process-wide, so it must be reset before the test ends. The checks are
    // EXPECTs, which let execution go on to that reset even when one fails.
    SetMachStatsProvider(std::make_shared<FailingDeviceStats>());
    EXPECT_EQ(NimboDeviceUtil::availableMemory(), 0.0);
    EXPECT_EQ(NimboDeviceUtil::currentMemory(), 0.0);
    // Only two figures succeed here, which shows where the values come from: available memory from
    // the system's free bytes, current memory from the footprint. That they differ from the zeros
    // above also shows that they are not cached.
    SetMachStatsProvider(std::make_shared<FixedDeviceStats>());
    EXPECT_EQ(NimboDeviceUtil::availableMemory(), 3.5);
    EXPECT_EQ(NimboDeviceUtil::currentMemory(), 1.0);
    // Null brings back a working provider, as the non-zero footprint of the running process
    // confirms.
    SetMachStatsProvider(nullptr);
    EXPECT_GT(NimboDeviceUtil::currentMemory(), 0.0);
}
