#ifndef TEMPLATE_FACADE_NIMBO_DEVICE_UTIL_H_
#define TEMPLATE_FACADE_NIMBO_DEVICE_UTIL_H_

// Classifies the device the library runs on so that a host can pick quality
// tiers: platform string -> marketing name -> CPU level (1..14) -> device
// level (1..5) -> level name; also the RAM level, the system version and two
// memory figures. Every value except the memory figures is computed once per
// process (safe when several threads ask first); each derivation step is
// also a pure function of its input.

#include <cstdint>
#include <optional>
#include <string>

class NimboDeviceUtil {
public:
    // The machine identifier ("iPhone12,1"; "x86_64" here), or "Unknown
    // Device" when the system cannot tell or answers empty or invalid UTF-8.
    static std::string kztGetPlatformType();
    // Marketing name of kztGetPlatformType() (see deviceTypeForPlatform).
    static std::string kztGetDeviceType();
    // CPU level of kztGetDeviceType() (see cpuLevelForDeviceType).
    static int64_t kztCPULevel();
    // The signed decimal integer after `prefix` in `platform` (leading white
    // space skipped; the prefix consumed when present), clamped to the int64
    // range; -1 when no integer follows.
    static int64_t getTypeInteger(const std::string& platform, const std::string& prefix);
    // Operating-system version, read as a float from its leading number.
    static float kztSystemVersion();
    // Free memory of the system in MiB; 0 when it cannot be read.
    static double availableMemory();
    // Resident memory of this process in MiB; 0 when it cannot be read.
    static double currentMemory();
    // RAM level in MiB steps of the physical memory (see ramLevelForBytes).
    static int64_t kztRAMLevel();
    // Device level 1..5 of kztCPULevel() (see deviceLevelForCPULevel).
    static int64_t deviceLevel();
    // Name of a device level 1..5; nullopt for any other number.
    static std::optional<std::string> deviceLevelEnumToLevelName(int64_t level);
    // Number of a level name; 0 for an unknown name.
    static int64_t deviceLevelNameToLevelEnum(const std::string& name);

    // Pure steps of the derivation.
    // Exact identifier table first, then the "iPhone"/"iPad"/"iPod" prefix
    // number, else the main bundle's string for "Kavelo".
    static std::string deviceTypeForPlatform(const std::string& platform);
    // 1..14; a name not in the table gives 14.
    static int64_t cpuLevelForDeviceType(const std::string& deviceType);
    // 4-7 -> 1, 8 -> 2, 9-10 -> 3, 11-12 -> 4, anything else -> 5.
    static int64_t deviceLevelForCPULevel(int64_t cpuLevel);
    // 64, 128, ..., 6144 by the physical memory in bytes.
    static int64_t ramLevelForBytes(uint64_t bytes);
    // Leading number of a version text ("14.2.1" -> 14.2); 0 when there is none.
    static float systemVersionFromString(const std::string& text);
};

#endif  // TEMPLATE_FACADE_NIMBO_DEVICE_UTIL_H_
