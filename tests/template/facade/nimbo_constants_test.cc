// The exported constants: every name resolves through the dynamic linker to
// its exact value (the table is the one the sources were generated from),
// and the value patterns that hold across families.

#include <dlfcn.h>

#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "template/facade/nimbo_agent_type.h"
#include "template/facade/nimbo_basic_switch_key.h"
#include "template/facade/nimbo_beauty_config_key.h"
#include "template/facade/nimbo_beauty_switch_key.h"
#include "template/facade/nimbo_device_level_name.h"
#include "template/facade/nimbo_watermark_define.h"

namespace {

// Splits each line at its first tab, so a value may itself contain tabs, and skips lines without
// one. A file that can't be opened gives an empty table, which the callers' count checks turn into
// a failure.
std::vector<std::pair<std::string, std::string>> LoadConstantTable() {
    std::vector<std::pair<std::string, std::string>> rows;
    std::ifstream in(std::string(NIMBO_FACADE_TEST_DATA) + "/constants.tsv");
    std::string line;
    while (std::getline(in, line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        rows.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    return rows;
}

// The constant's value as the dynamic linker finds it, or nullptr.
const char* ExportedConstant(const std::string& name) {
    // The lookup uses the plain source name, so a constant is found only if it is exported under
    // that name without C++ mangling.
    void* symbol = dlsym(RTLD_DEFAULT, name.c_str());
    // dlsym gives the address of the pointer variable, not of its characters, hence the extra
    // dereference. A constant declared as a char array would be misread here.
    return symbol ? *static_cast<const char* const*>(symbol) : nullptr;
}

}  // namespace

TEST(NimboConstants, EveryConstantIsExportedWithItsValue) {
    const auto rows = LoadConstantTable();
    // The exact count catches a truncated table, which would otherwise pass with fewer checks; it
    // has to change whenever a constant is added or removed.
    ASSERT_EQ(rows.size(), 401u);
    for (const auto& [name, value] : rows) {
        const char* found = ExportedConstant(name);
        // ASSERT, because building a std::string from null on the next line would be undefined
        // behaviour.
        ASSERT_NE(found, nullptr) << name;
        EXPECT_EQ(std::string(found), value) << name;
    }
}

TEST(NimboConstants, ChineseTextsKeepTheirBytesAndSharedValues) {
    // Byte escapes keep the expected text independent of the character set the compiler assumes
    // for this source.
    EXPECT_EQ(std::string(kWatermarkDataDefaultLocaltion), "\xe6\x88\x91\xe5\x9c\xa8\xe8\xbf\x99\xe9\x87\x8c");
    EXPECT_EQ(std::string(kWatermarkDataDefaultWeather), "\xe6\x99\xb4");
    EXPECT_EQ(std::string(kWatermarkDataDefaultNoNetwork), "\xe6\x97\xa0\xe7\xbd\x91\xe7\xbb\x9c");
    EXPECT_STREQ(kWatermarkDataDefaultWeatherType, "");
    EXPECT_STREQ(kWatermarkDataDefaultTemperature, "0");
    EXPECT_STREQ(NimboBeautySwitchKey_BEAUTY_FACE_FEATURE_ENABLE, "beauty.faceFeature.enable");
    EXPECT_STREQ(NimboBasicSwitchKey_BASIC_FACE_FEATURE_ENABLE, "beauty.faceFeature.enable");
    // The two keys share their text but must be separate variables. The variables' addresses are
    // compared, since identical literals may be merged and the char pointers could then be equal.
    EXPECT_NE(&NimboBeautySwitchKey_BEAUTY_FACE_FEATURE_ENABLE, &NimboBasicSwitchKey_BASIC_FACE_FEATURE_ENABLE);
    EXPECT_STREQ(NimboBeautyConfigKey_SMOOTH_VERSION, "smooth.version");
    EXPECT_STREQ(NimboBeautyConfigKey_SMOOTH_VERSION_V5, "v5");
    EXPECT_STREQ(NimboBeautyConfigKey_SMOOTH_VERSION_V8, "v8");
    EXPECT_STREQ(NimboDeviceLevelNameMid, "middle");
}

TEST(NimboConstants, FamilyValuePatterns) {
    EXPECT_STREQ(kWatermarkDate, "[date]");
    size_t dates = 0;
    size_t agents = 0;
    std::vector<std::string> agentExceptions;
    for (const auto& [name, value] : LoadConstantTable()) {
        for (const auto& [prefix, open] : {std::pair<std::string, std::string>{"kWatermarkDate", "[date:"},
                                           {"kWatermarkPicDate", "[picDate:"}}) {
            // rfind at position 0 is a starts-with test. The bare kWatermarkDate is left out
            // because its value is "[date]", whereas the rule for an empty suffix would expect
            // "[date:]".
            if (name.rfind(prefix, 0) == 0 && name != "kWatermarkDate") {
                EXPECT_EQ(value, open + name.substr(prefix.size()) + "]") << name;
                ++dates;
            }
        }
        const std::string agentPrefix = "NimboAgentType_";
        if (name.rfind(agentPrefix, 0) == 0) {
            ++agents;
            // Names that break the pattern are collected instead of failing at once, so the list
            // below pins exactly which ones do, in table order.
            if (value != name.substr(agentPrefix.size())) agentExceptions.push_back(name);
        }
    }
    // Without this, a table with no matching names would pass the date check unseen.
    EXPECT_GT(dates, 0u);
    // The 36 include the six exceptions below, so 30 agent values equal their name's suffix.
    EXPECT_EQ(agents, 36u);
    EXPECT_EQ(agentExceptions, (std::vector<std::string>{
                                   "NimboAgentType_VORTA_FACE_AGENT", "NimboAgentType_THREE_D_MM_AGENT",
                                   "NimboAgentType_THREE_D_MM_AGENT_V2", "NimboAgentType_ORV_3D_AGENT",
                                   "NimboAgentType_PIC_QUALITY_AGENT_AGENT", "NimboAgentType_SCENE_CLASSIFY_AGENT"}));
    for (int i = 0; i <= 9; ++i) {
        // STREQ accepts null, so a missing constant is reported as a mismatch instead of crashing.
        EXPECT_STREQ(ExportedConstant("kWatermarkNumberd" + std::to_string(i)),
                     ("[number:" + std::to_string(i) + "]").c_str());
    }
    for (int i = 0; i <= 2; ++i) {
        EXPECT_STREQ(ExportedConstant("kWatermarkcDays" + std::to_string(i)),
                     ("[cDays:" + std::to_string(i) + "]").c_str());
    }
}
