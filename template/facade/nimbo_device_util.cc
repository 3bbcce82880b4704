/*
 * Turns a machine identifier into a quality tier through a chain of table lookups, each cached
 * getter pulling its input from the one before, so callers may start at any point. For example
 * "iPhone12,1" becomes "iPhone 11", then CPU level 13, then device level 5. The tables are joined
 * by exact marketing name: a name spelled differently in PlatformNames and CpuLevels silently
 * falls to the default CPU level. Memory figures and RAM size come from the Mach stats provider,
 * where a nonzero status means failure.
 */
#include "template/facade/nimbo_device_util.h"

#include <cctype>
#include <charconv>
#include <cstddef>
#include <limits>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/foundation/ns_bundle.h"
#include "platform/mach/hw_machine.h"
#include "platform/mach/mach_stats.h"
#include "platform/uikit/ui_device.h"
#include "template/facade/nimbo_device_level_name.h"

namespace {

constexpr double kBytesPerMiB = 1024.0 * 1024.0;

// Strict UTF-8 (no overlongs, surrogates or code points above U+10FFFF).
bool IsValidUtf8(const std::string& text) {
    // Read as unsigned bytes: where plain char is signed, bytes from 0x80 up would be negative and
    // fail the range tests below.
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        size_t length = 0;
        // Allowed range of the second byte. Some lead bytes narrow it below; later bytes always
        // use the full 0x80 to 0xBF.
        unsigned char low = 0x80, high = 0xBF;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            // After 0xE0 a second byte below 0xA0 would be an overlong form of a code point under
            // U+0800; after 0xED one above 0x9F would encode a surrogate.
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            // After 0xF0 a second byte below 0x90 would be overlong, and after 0xF4 one above 0x8F
            // would pass U+10FFFF.
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            // Reached by a stray continuation byte (0x80 to 0xBF), by 0xC0 and 0xC1, which could
            // only start overlong forms, and by 0xF5 and above.
            return false;
        }
        // The length test must come first, since it keeps the reads of s[i + 1] and later bytes
        // inside the string. A sequence cut off at the end is invalid.
        if (n - i < length || s[i + 1] < low || s[i + 1] > high) return false;
        for (size_t k = 2; k < length; ++k) {
            if (s[i + k] < 0x80 || s[i + k] > 0xBF) return false;
        }
        i += length;
    }
    return true;
}

// The cast is required: std::isspace has undefined behavior for a negative char value other than
// EOF.
bool IsScannerSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Maps an identifier to its marketing name. Rows are written name first for readability and
// inverted once, on the first call. emplace keeps the first entry, so an identifier listed twice
// would stay with the earlier row.
const std::unordered_map<std::string, std::string>& PlatformNames() {
    static const std::unordered_map<std::string, std::string> names = [] {
        const std::vector<std::pair<const char*, std::vector<const char*>>> rows = {
            {"iPhone", {"iPhone1,1"}},
            {"iPhone 3G", {"iPhone1,2"}},
            {"iPhone 3GS", {"iPhone2,1"}},
            {"iPhone 4", {"iPhone3,1", "iPhone3,2", "iPhone3,3"}},
            {"iPhone 4s", {"iPhone4,1"}},
            {"iPhone 5", {"iPhone5,1", "iPhone5,2"}},
            {"iPhone 5c", {"iPhone5,3", "iPhone5,4"}},
            {"iPhone 5s", {"iPhone6,1", "iPhone6,2"}},
            {"iPhone 6 Plus", {"iPhone7,1"}},
            {"iPhone 6", {"iPhone7,2"}},
            {"iPhone 6s", {"iPhone8,1"}},
            {"iPhone 6s Plus", {"iPhone8,2"}},
            {"iPhone SE", {"iPhone8,4"}},
            {"iPhone 7", {"iPhone9,1", "iPhone9,3"}},
            {"iPhone 7 Plus", {"iPhone9,2", "iPhone9,4"}},
            {"iPhone 8", {"iPhone10,1", "iPhone10,4"}},
            {"iPhone 8 Plus", {"iPhone10,2", "iPhone10,5"}},
            {"iPhone X", {"iPhone10,3", "iPhone10,6"}},
            {"iPhone XR", {"iPhone11,8"}},
            {"iPhone XS", {"iPhone11,2"}},
            {"iPhone XS Max", {"iPhone11,4", "iPhone11,6"}},
            {"iPhone 11", {"iPhone12,1"}},
            {"iPhone 11 Pro", {"iPhone12,3"}},
            {"iPhone 11 Pro Max", {"iPhone12,5"}},
            {"iPhone SE 2", {"iPhone12,8"}},
            {"iPhone 12 Mini", {"iPhone13,1"}},
            {"iPhone 12", {"iPhone13,2"}},
            {"iPhone 12 Pro", {"iPhone13,3"}},
            {"iPhone 12 Pro Max", {"iPhone13,4"}},
            {"iPodTouch", {"iPod1,1"}},
            {"iPodTouch 2", {"iPod2,1"}},
            {"iPodTouch 3", {"iPod3,1"}},
            {"iPodTouch 4", {"iPod4,1"}},
            {"iPodTouch 5", {"iPod5,1"}},
            {"iPodTouch 6", {"iPod7,1"}},
            {"iPodTouch 7", {"iPod9,1"}},
            {"iPad", {"iPad1,1", "iPad1,2"}},
            {"iPad 2", {"iPad2,1", "iPad2,2", "iPad2,3", "iPad2,4"}},
            {"iPad mini", {"iPad2,5", "iPad2,6", "iPad2,7"}},
            {"iPad 3", {"iPad3,1", "iPad3,2", "iPad3,3"}},
            {"iPad 4", {"iPad3,4", "iPad3,5", "iPad3,6"}},
            {"iPad Air", {"iPad4,1", "iPad4,2", "iPad4,3"}},
            {"iPad mini 2", {"iPad4,4", "iPad4,5", "iPad4,6"}},
            {"iPad mini 3", {"iPad4,7", "iPad4,8", "iPad4,9"}},
            {"iPad mini 4", {"iPad5,1", "iPad5,2"}},
            {"iPad Air 2", {"iPad5,3", "iPad5,4"}},
            {"iPad Pro", {"iPad6,3", "iPad6,4", "iPad6,7", "iPad6,8"}},
            {"iPad 5", {"iPad6,11", "iPad6,12"}},
            {"iPad Pro 2", {"iPad7,1", "iPad7,2", "iPad7,3", "iPad7,4"}},
            {"iPad 6", {"iPad7,5", "iPad7,6"}},
            {"iPad 7", {"iPad7,11", "iPad7,12"}},
            {"iPad Pro 3", {"iPad8,1", "iPad8,2", "iPad8,3", "iPad8,4", "iPad8,5", "iPad8,6", "iPad8,7", "iPad8,8"}},
            {"iPad mini 5", {"iPad11,1", "iPad11,2"}},
            {"iPad Air 3", {"iPad11,3", "iPad11,4"}},
            {"Simulator", {"i386", "x86_64"}},
        };
        std::unordered_map<std::string, std::string> table;
        for (const auto& [name, ids] : rows) {
            for (const char* id : ids) table.emplace(id, name);
        }
        return table;
    }();
    return names;
}

// Names by the number after a prefix: entry i is for n == i + 1 (n below 1
// counts as 1); n beyond the list takes its last entry.
const char* NameByPrefixNumber(const std::vector<const char*>& names, int64_t n) {
    // Also catches the -1 that getTypeInteger gives when no number follows the prefix, so a bare
    // "iPhone" takes the first entry.
    if (n < 1) n = 1;
    const size_t index = static_cast<size_t>(n - 1);
    // The list must not be empty, because back() is used for any number past its end.
    return index < names.size() ? names[index] : names.back();
}

// CPU level by marketing name. The keys must match the names from PlatformNames and from the
// prefix lists in deviceTypeForPlatform, including the "new ..." ones. Names left out, such as
// "iPhone 12", "new iPhone" and "Simulator", get the default of cpuLevelForDeviceType.
const std::unordered_map<std::string, int64_t>& CpuLevels() {
    static const std::unordered_map<std::string, int64_t> levels = [] {
        const std::vector<std::pair<int64_t, std::vector<const char*>>> rows = {
            {1, {"iPodTouch"}},
            {2, {"iPhone", "iPhone 3G", "iPodTouch 2"}},
            {3, {"iPhone 3GS", "iPodTouch 3"}},
            {4, {"iPhone 4", "iPad", "iPodTouch 4"}},
            {5, {"iPhone 4s", "iPad 2", "iPad 3", "iPad mini", "iPodTouch 5"}},
            {6, {"iPhone 5", "iPhone 5c", "iPad 4"}},
            {7, {"iPhone 5s", "iPad Air", "iPad mini 2", "iPad mini 3"}},
            {8, {"iPhone 6", "iPhone 6 Plus", "iPad Air 2", "iPad mini 4", "iPodTouch 6"}},
            {9, {"iPhone 6s", "iPhone 6s Plus", "iPhone SE", "iPad 5", "iPad Pro"}},
            {10, {"iPhone 7", "iPhone 7 Plus", "iPad 6", "iPad 7", "iPad Pro 2", "iPodTouch 7", "new iPodTouch"}},
            {11, {"iPhone 8", "iPhone 8 Plus", "iPhone X", "new iPad"}},
            {12, {"iPhone XR", "iPhone XS", "iPhone XS Max", "iPad Air 3", "iPad mini 5", "iPad Pro 3"}},
            {13, {"iPhone 11", "iPhone 11 Pro", "iPhone 11 Pro Max", "iPhone SE 2"}},
        };
        std::unordered_map<std::string, int64_t> table;
        for (const auto& [level, names] : rows) {
            for (const char* name : names) table.emplace(name, level);
        }
        return table;
    }();
    return levels;
}

const std::map<int64_t, std::string>& LevelNames() {
    static const std::map<int64_t, std::string> names = {
        {1, NimboDeviceLevelNameVeryLow}, {2, NimboDeviceLevelNameLow},       {3, NimboDeviceLevelNameMid},
        {4, NimboDeviceLevelNameHigh},    {5, NimboDeviceLevelNameVeryHigh},
    };
    return names;
}

// Inverse of LevelNames, built from it so that the two directions cannot drift apart.
const std::map<std::string, int64_t>& LevelNumbers() {
    static const std::map<std::string, int64_t> numbers = [] {
        std::map<std::string, int64_t> inverse;
        for (const auto& [level, name] : LevelNames()) inverse.emplace(name, level);
        return inverse;
    }();
    return numbers;
}

}  // namespace

std::string NimboDeviceUtil::kztGetPlatformType() {
    static const std::string platform = [] {
        std::string machine;
        // The status is tested first, so the text is examined only after a successful read.
        if (MachHardwareMachine(&machine) != 0 || machine.empty() || !IsValidUtf8(machine)) {
            return std::string("Unknown Device");
        }
        return machine;
    }();
    return platform;
}

// The name is fixed at the first call, including one that came from the main bundle's localized
// strings.
std::string NimboDeviceUtil::kztGetDeviceType() {
    static const std::string deviceType = deviceTypeForPlatform(kztGetPlatformType());
    return deviceType;
}

int64_t NimboDeviceUtil::kztCPULevel() {
    static const int64_t level = cpuLevelForDeviceType(kztGetDeviceType());
    return level;
}

int64_t NimboDeviceUtil::getTypeInteger(const std::string& platform, const std::string& prefix) {
    size_t at = 0;
    const size_t n = platform.size();
    while (at < n && IsScannerSpace(platform[at])) ++at;
    // `at` never exceeds the size here, so compare cannot throw. A prefix that does not match is
    // left in place, and its first letter then makes the digit test fail: "iPad7,1" with prefix
    // "iPhone" gives -1.
    if (!prefix.empty() && platform.compare(at, prefix.size(), prefix) == 0) at += prefix.size();
    while (at < n && IsScannerSpace(platform[at])) ++at;
    bool negative = false;
    if (at < n && (platform[at] == '+' || platform[at] == '-')) {
        negative = platform[at] == '-';
        ++at;
    }
    // A sign without digits also ends here. The text "-1" gives the same result as no number at
    // all, so callers cannot tell the two apart.
    if (at >= n || !std::isdigit(static_cast<unsigned char>(platform[at]))) return -1;
    // Accumulate as a negative number so that INT64_MIN fits; clamp on overflow.
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    int64_t value = 0;
    bool clamped = false;
    for (; at < n && std::isdigit(static_cast<unsigned char>(platform[at])); ++at) {
        const int digit = platform[at] - '0';
        // Once clamped, the remaining digits are passed over without changing the value.
        if (clamped) continue;
        // Tests before multiplying, as signed overflow is undefined. Division truncates toward
        // zero, which gives the exact limit: with value -922337203685477580, digit 8 still fits
        // and lands on INT64_MIN, while digit 9 has the limit -922337203685477579 and clamps.
        if (value < (kMin + digit) / 10) {
            clamped = true;
            value = kMin;
        } else {
            value = value * 10 - digit;
        }
    }
    if (negative) return value;
    // INT64_MIN has no positive counterpart, so it is replaced by the maximum instead of being
    // negated.
    return value == kMin ? std::numeric_limits<int64_t>::max() : -value;
}

float NimboDeviceUtil::kztSystemVersion() {
    static const float version = systemVersionFromString(UIDevice::currentDevice().systemVersion());
    return version;
}

// Asks the provider on every call, as the figure changes while the process runs. The division is
// done in double, so 1572864 bytes gives 1.5.
double NimboDeviceUtil::availableMemory() {
    uint64_t bytes = 0;
    if (GetMachStatsProvider()->SystemFreeBytes(&bytes) != 0) return 0.0;
    return static_cast<double>(bytes) / kBytesPerMiB;
}

double NimboDeviceUtil::currentMemory() {
    uint64_t bytes = 0;
    if (GetMachStatsProvider()->FootprintBytes(&bytes) != 0) return 0.0;
    return static_cast<double>(bytes) / kBytesPerMiB;
}

int64_t NimboDeviceUtil::kztRAMLevel() {
    static const int64_t level = [] {
        uint64_t bytes = 0;
        // An unreadable size counts as the smallest machine.
        if (GetMachStatsProvider()->PhysicalMemoryBytes(&bytes) != 0) bytes = 0;
        return ramLevelForBytes(bytes);
    }();
    return level;
}

int64_t NimboDeviceUtil::deviceLevel() { return deviceLevelForCPULevel(NimboDeviceUtil::kztCPULevel()); }

std::optional<std::string> NimboDeviceUtil::deviceLevelEnumToLevelName(int64_t level) {
    const auto& names = LevelNames();
    const auto found = names.find(level);
    if (found == names.end()) return std::nullopt;
    return found->second;
}

// The match is exact and case-sensitive. The 0 for a miss lies outside the valid levels, so
// deviceLevelEnumToLevelName turns it into nullopt.
int64_t NimboDeviceUtil::deviceLevelNameToLevelEnum(const std::string& name) {
    const auto& numbers = LevelNumbers();
    const auto found = numbers.find(name);
    return found == numbers.end() ? 0 : found->second;
}

std::string NimboDeviceUtil::deviceTypeForPlatform(const std::string& platform) {
    const auto& names = PlatformNames();
    const auto found = names.find(platform);
    // The table must win over the prefix rule, which sees only the number before the comma:
    // "iPhone10,3" is "iPhone X" here, while its number 10 alone would give "iPhone 8".
    if (found != names.end()) return found->second;
    if (platform.rfind("iPhone", 0) == 0) {
        static const std::vector<const char*> phones = {
            "iPhone",   "iPhone 3GS", "iPhone 4",  "iPhone 4s", "iPhone 5",  "iPhone 5s", "iPhone 6",
            "iPhone 6s", "iPhone 7",  "iPhone 8",  "iPhone XS", "iPhone 11", "iPhone 12", "new iPhone"};
        // "iPhone14,2" is not in the table; its number 14 selects the last entry, "new iPhone",
        // which leads to CPU level 14.
        return NameByPrefixNumber(phones, getTypeInteger(platform, "iPhone"));
    }
    if (platform.rfind("iPad", 0) == 0) {
        static const std::vector<const char*> pads = {"iPad",     "iPad 2",   "iPad 4",     "iPad Air", "iPad Air 2",
                                                      "iPad Pro", "iPad Pro 2", "iPad Pro 3", "new iPad"};
        return NameByPrefixNumber(pads, getTypeInteger(platform, "iPad"));
    }
    if (platform.rfind("iPod", 0) == 0) {
        // "iPodTouch 6" stands twice on purpose of position: numbers 6 and 7 both map to it, and 8
        // onward reaches "new iPodTouch".
        static const std::vector<const char*> pods = {"iPodTouch",   "iPodTouch 2", "iPodTouch 3",  "iPodTouch 4",
                                                      "iPodTouch 5", "iPodTouch 6", "iPodTouch 6", "new iPodTouch"};
        return NameByPrefixNumber(pods, getTypeInteger(platform, "iPod"));
    }
    // Identifiers with no known prefix end here, among them the "Unknown Device" of
    // kztGetPlatformType.
    return foundation::NSBundle::mainBundle().localizedString("Kavelo", "", "");
}

int64_t NimboDeviceUtil::cpuLevelForDeviceType(const std::string& deviceType) {
    const auto& levels = CpuLevels();
    const auto found = levels.find(deviceType);
    return found == levels.end() ? 14 : found->second;
}

int64_t NimboDeviceUtil::deviceLevelForCPULevel(int64_t cpuLevel) {
    if (cpuLevel >= 4 && cpuLevel <= 7) return 1;
    if (cpuLevel == 8) return 2;
    if (cpuLevel == 9 || cpuLevel == 10) return 3;
    if (cpuLevel == 11 || cpuLevel == 12) return 4;
    return 5;
}

// Upper bounds are exclusive and must stay ascending, since the first one above the size wins.
// They lie between nominal sizes because a system may report less than is fitted: 3145728000 bytes
// (3000 MiB) is past 2684354560 but below 3758096384, so it gives 3072.
int64_t NimboDeviceUtil::ramLevelForBytes(uint64_t bytes) {
    static const std::pair<uint64_t, int64_t> kBounds[] = {
        {100663296ull, 64},    {201326592ull, 128},   {402653184ull, 256},   {805306368ull, 512},
        {1342177280ull, 1024}, {1879048192ull, 1536}, {2684354560ull, 2048}, {3758096384ull, 3072},
        {5242880000ull, 4096},
    };
    for (const auto& [below, level] : kBounds) {
        if (bytes < below) return level;
    }
    return 6144;
}

float NimboDeviceUtil::systemVersionFromString(const std::string& text) {
    size_t at = 0;
    while (at < text.size() && IsScannerSpace(text[at])) ++at;
    // std::from_chars accepts neither leading white space nor a plus sign, so both are skipped by
    // hand. It always takes '.' as the decimal point, whatever the locale.
    if (at < text.size() && text[at] == '+') ++at;
    float value = 0.0f;
    const auto result = std::from_chars(text.data() + at, text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0.0f;
}
