/*
 * Checks the conversion between integer codes and text, first in the shared helper with small
 * hand-made maps, then in the converters with their own tables. A code with a usable name is
 * written as that name and otherwise as a decimal, and reading tries the names before the decimal.
 * The layers differ on unreadable text: the helper gives INT32_MIN, while the converters tested
 * for it give 0.
 */
#include "template/model/zuf_serialization_helper.h"

#include <gtest/gtest.h>

#include <climits>

#include "template/model/zuf_string_converters.h"

namespace {

TEST(ZUFSerializationHelper, IntToStringNamesOrWritesDecimal) {
    // An empty name counts as no name: 5 is in the map but is written as "5", just like the
    // unmapped 99.
    const ZUFConversionMap map{{3, "screen"}, {5, ""}};
    const std::pair<std::int32_t, const char*> cases[] = {
        {3, "screen"}, {99, "99"}, {-1, "-1"}, {0, "0"}, {5, "5"}, {INT32_MIN, "-2147483648"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(ZUFSerializationHelper::intToString(value, map), text) << value;
}

TEST(ZUFSerializationHelper, IntFromStringReadsNamesThenWholeDecimals) {
    const ZUFConversionMap map{{3, "screen"}, {5, "1"}};
    // Decimals beyond the int32 range are clamped, so 99999999999 reads as INT32_MAX. INT32_MIN is
    // both the lower clamp and the answer for unreadable text, so a caller cannot tell the two
    // apart. The literals are split before 42 because a hex escape takes in every hex digit that
    // follows it.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"screen", 3},
        {"1", 5},  // a name wins over the decimal reading
        {"42", 42},
        {" 42 ", 42},
        {"\t\n42\r\n", 42},
        {"\xc2\xa0" "42" "\xe3\x80\x80", 42},        // no-break space, ideographic space
        {"\xe2\x80\xa8" "-8" "\xc2\x85", -8},         // line separator, next line
        {"+7", 7},
        {"-7", -7},
        {"007", 7},
        {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN},
        {"2147483647", INT32_MAX},
        {"4a", INT32_MIN},
        {"", INT32_MIN},
        {" ", INT32_MIN},
        {"+", INT32_MIN},
        {"- 4", INT32_MIN},
        {"4.0", INT32_MIN},
        {"SCREEN", INT32_MIN},
        {"\xe2\x80\x8b" "4", INT32_MIN},  // zero-width space is no white space
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(ZUFSerializationHelper::intFromString(text, map), value) << text;
}

TEST(ZUFStringConverters, ConvertThroughTheirTables) {
    EXPECT_EQ(ZUFBlendModeTypeStringConverter::toString(9), "substract");
    EXPECT_EQ(ZUFBlendModeTypeStringConverter::fromString("substract"), 9);
    // Names must match letter for letter, and text that is neither a name nor a number falls back
    // to 0.
    EXPECT_EQ(ZUFBlendModeTypeStringConverter::fromString("substrakt"), 0);
    EXPECT_EQ(ZUFBlendModeTypeStringConverter::toString(15), "v7_1017");
    EXPECT_EQ(ZUFTrackingModeStringConverter::toString(6), "Rotation");
    EXPECT_EQ(ZUFTrackingModeStringConverter::toString(4), "4");
    EXPECT_EQ(ZUFTrackingModeStringConverter::fromString("4"), 4);
    EXPECT_EQ(ZUFBrushRenderTypeStringConverter::fromString("7"), 7);
    // A well-formed decimal, yet it gives 0 like unreadable text, since INT32_MIN is also the
    // helper's failure value.
    EXPECT_EQ(ZUFBrushRenderTypeStringConverter::fromString("-2147483648"), 0);
    EXPECT_EQ(ZUFLipsDetailTypeStringConverter::toString(0), "Defualt");
    EXPECT_EQ(ZUFLipsTextureTypeStringConverter::toString(0), "Defualt");
    EXPECT_EQ(ZUFLipsTextureTypeStringConverter::fromString("Defualt"), 0);
    // The value is taken as an int32: 2^32 + 1 is 1.
    EXPECT_EQ(ZUFHairEffectTypeStringConverter::toString((std::int64_t{1} << 32) + 1), "Lut");

    using Table = std::vector<std::pair<std::string (*)(std::int64_t), std::int64_t (*)(const std::string&)>>;
    // Function pointers let one loop drive all the converters. A failure reports the position in
    // this list, counted from 0.
    const Table all = {
        {&ZUFBlendModeTypeStringConverter::toString, &ZUFBlendModeTypeStringConverter::fromString},
        {&ZUFBrushRenderTypeStringConverter::toString, &ZUFBrushRenderTypeStringConverter::fromString},
        {&ZUFBrushTriggerTypeStringConverter::toString, &ZUFBrushTriggerTypeStringConverter::fromString},
        {&ZUFCamera3DFovTypeStringConverter::toString, &ZUFCamera3DFovTypeStringConverter::fromString},
        {&ZUFCamera3DProjectionTypeStringConverter::toString, &ZUFCamera3DProjectionTypeStringConverter::fromString},
        {&ZUFCamera3DTargetBufferFlagsStringConverter::toString,
         &ZUFCamera3DTargetBufferFlagsStringConverter::fromString},
        {&ZUFFaceMorphingMethodTypeStringConverter::toString, &ZUFFaceMorphingMethodTypeStringConverter::fromString},
        {&ZUFHairEffectTypeStringConverter::toString, &ZUFHairEffectTypeStringConverter::fromString},
        {&ZUFLipsDetailTypeStringConverter::toString, &ZUFLipsDetailTypeStringConverter::fromString},
        {&ZUFLipsTextureTypeStringConverter::toString, &ZUFLipsTextureTypeStringConverter::fromString},
        {&ZUFLipsTypeStringConverter::toString, &ZUFLipsTypeStringConverter::fromString},
        {&ZUFMaterialSupportRenderToTargetTypeStringConverter::toString,
         &ZUFMaterialSupportRenderToTargetTypeStringConverter::fromString},
        {&ZUFParticleTriggerTypeStringConverter::toString, &ZUFParticleTriggerTypeStringConverter::fromString},
        {&ZUFSmoothSharpenTypeStringConverter::toString, &ZUFSmoothSharpenTypeStringConverter::fromString},
        {&ZUFSticker3DMaterialTypeStringConverter::toString, &ZUFSticker3DMaterialTypeStringConverter::fromString},
        {&ZUFTrackingModeStringConverter::toString, &ZUFTrackingModeStringConverter::fromString},
    };
    // Every value survives a round trip through its name or decimal text.
    for (std::size_t i = 0; i < all.size(); ++i) {
        // The range takes in negatives, named codes and gaps between them. A round trip breaks if
        // two codes share a name, or if a name looks like another code's decimal: with 5 named
        // "1", as in the map further up, 1 would be written as "1" and read back as 5.
        for (std::int64_t value = -3; value <= 20; ++value) {
            EXPECT_EQ(all[i].second(all[i].first(value)), value) << "converter " << i << " value " << value;
        }
    }
}

}  // namespace
