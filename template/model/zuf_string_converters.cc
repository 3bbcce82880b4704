/*
 * Builds the converters that let integer properties travel as names in JSON. Each converter is
 * generated by one macro from a list of value and name pairs, and its two directions share one map
 * and go through ZUFSerializationHelper. A value without a name is written as decimal digits,
 * which read back as the same number. Text that is neither a known name nor a number reads as 0.
 */
#include "template/model/zuf_string_converters.h"

#include <climits>

namespace {

// Shared by every converter, so the fallback to 0 is the same for all of them.
std::int64_t fromStringWith(const std::string& name, const ZUFConversionMap& map) {
    const std::int32_t value = ZUFSerializationHelper::intFromString(name, map);
    // INT32_MIN is the helper's mark for unreadable text. For blend modes "Screen" differs in case
    // from "screen" and isn't a number, so it ends as 0, "default". The text "-2147483648" gives 0
    // as well.
    return value == INT32_MIN ? 0 : value;
}

}  // namespace

// The pairs arrive through __VA_ARGS__ because the preprocessor splits arguments at commas inside
// braces. The map is a function-local static, built once on the first call, so converters don't
// depend on the order of static initialisation between source files; initialize() merely forces
// that first call early.
#define ZUF_STRING_CONVERTER_DEFINE(Name, ...)                                                         \
    const ZUFConversionMap& Name::convertionMap() {                                                    \
        static const ZUFConversionMap map{__VA_ARGS__};                                                \
        return map;                                                                                    \
    }                                                                                                  \
    void Name::initialize() { convertionMap(); }                                                       \
    std::string Name::toString(std::int64_t value) {                                                   \
        return ZUFSerializationHelper::intToString(static_cast<std::int32_t>(value), convertionMap()); \
    }                                                                                                  \
    std::int64_t Name::fromString(const std::string& name) { return fromStringWith(name, convertionMap()); }

// These spellings, "substract" and "Defualt" included, are what gets written and matched, so
// correcting one would make stored text with the old spelling read as 0. Numbers need not be
// contiguous: in the tracking modes "Rotation" is 6, and 4, which has no name, is written as "4"
// and read back as 4. A new entry needs a value and a name not yet used in its list, since a
// repeated value is dropped by the map and a repeated name reads as the smallest value.
ZUF_STRING_CONVERTER_DEFINE(ZUFBlendModeTypeStringConverter, {0, "default"}, {1, "normal"}, {2, "multiply"},
                            {3, "screen"}, {4, "overlay"}, {5, "hardlight"}, {6, "softlight"}, {7, "divide"},
                            {8, "add"}, {9, "substract"}, {10, "diff"}, {11, "darken"}, {12, "lighten"},
                            {13, "v7_0"}, {14, "v7_1021"}, {15, "v7_1017"})
ZUF_STRING_CONVERTER_DEFINE(ZUFBrushRenderTypeStringConverter, {0, "Static"}, {1, "Dynamic"})
ZUF_STRING_CONVERTER_DEFINE(ZUFBrushTriggerTypeStringConverter, {0, "Point"}, {1, "Line"})
ZUF_STRING_CONVERTER_DEFINE(ZUFCamera3DFovTypeStringConverter, {0, "vertical"}, {1, "horizontal"})
ZUF_STRING_CONVERTER_DEFINE(ZUFCamera3DProjectionTypeStringConverter, {0, "perspective"}, {1, "orthographic"})
ZUF_STRING_CONVERTER_DEFINE(ZUFCamera3DTargetBufferFlagsStringConverter, {0, "noClear"}, {1, "clearColor"})
ZUF_STRING_CONVERTER_DEFINE(ZUFFaceMorphingMethodTypeStringConverter, {0, "morphing"}, {1, "separate_morphing"},
                            {2, "refine_morphing"})
ZUF_STRING_CONVERTER_DEFINE(ZUFHairEffectTypeStringConverter, {0, "Image"}, {1, "Lut"}, {2, "Bleach"})
ZUF_STRING_CONVERTER_DEFINE(ZUFLipsDetailTypeStringConverter, {0, "Defualt"}, {1, "Gloss"}, {2, "Shimmer"},
                            {3, "Combine_Gloss_Shimmer"})
ZUF_STRING_CONVERTER_DEFINE(ZUFLipsTextureTypeStringConverter, {0, "Defualt"}, {1, "Shuirun"}, {2, "Yaguang"},
                            {3, "Wumianyaguang"})
ZUF_STRING_CONVERTER_DEFINE(ZUFLipsTypeStringConverter, {0, "Image"}, {1, "Color"}, {2, "Lut"})
ZUF_STRING_CONVERTER_DEFINE(ZUFMaterialSupportRenderToTargetTypeStringConverter, {0, "RenderTarget"},
                            {1, "CameraTexture"})
ZUF_STRING_CONVERTER_DEFINE(ZUFParticleTriggerTypeStringConverter, {0, "nonstatic"}, {1, "static"})
ZUF_STRING_CONVERTER_DEFINE(ZUFSmoothSharpenTypeStringConverter, {0, "SharpenDefault"}, {1, "HighPass"})
ZUF_STRING_CONVERTER_DEFINE(ZUFSticker3DMaterialTypeStringConverter, {0, "normal"}, {1, "ar"})
ZUF_STRING_CONVERTER_DEFINE(ZUFTrackingModeStringConverter, {0, "Surface"}, {1, "World"}, {2, "Ground"},
                            {6, "Rotation"})
