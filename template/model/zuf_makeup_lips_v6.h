/*
 * Describes lips makeup with its colours, images, crops, shimmer and gloss in one property list.
 * The class stands directly on ZUFComponent, beside ZUFMakeupLips and ZUFMakeupComponent rather
 * than below them, so code that handles those types does not accept it, and values common to them
 * are declared again here.
 */
#ifndef TEMPLATE_MODEL_ZUF_MAKEUP_LIPS_V6_H_
#define TEMPLATE_MODEL_ZUF_MAKEUP_LIPS_V6_H_

// Lips makeup, V6 generation: type, detail and texture (each written and
// reported by its name), shimmer and gloss, crops with their rectangles.

#include <cstdint>
#include <memory>
#include <string>

#include "template/model/zuf_component.h"
#include "template/model/zuf_rect.h"
#include "template/model/zuf_string_converters.h"

// The three type rows hold integers and name a different converter each, so a number must be read
// with the converter of its own row: lipsType starts at 1, the detail and texture types at 0. Each
// crop rectangle row calls make_shared itself, which keeps the image crop and the mask crop as two
// objects. The visMethod and minVisibility defaults, 0 and 0.8, equal those in ZUFMakeupComponent
// but are separate text, so a change there does not reach this list.
#define ZUF_MAKEUP_LIPS_V6_PROPERTIES(P)                                                                               \
    P(std::string, lipsMask, LipsMask, "")                                                                             \
    P(std::int64_t, lipsType, LipsType, 1, jsonmodel::convertWith<ZUFLipsTypeStringConverter>())                       \
    P(std::int64_t, lipsDetailType, LipsDetailType, 0, jsonmodel::convertWith<ZUFLipsDetailTypeStringConverter>())     \
    P(std::int64_t, lipsTextureType, LipsTextureType, 0, jsonmodel::convertWith<ZUFLipsTextureTypeStringConverter>())  \
    P(std::string, shimmerColor, ShimmerColor, "")                                                                     \
    P(std::string, glossColor, GlossColor, "")                                                                         \
    P(std::string, lipsLut, LipsLut, "")                                                                               \
    P(std::string, lipsColor, LipsColor, "")                                                                           \
    P(std::string, lipsImage, LipsImage, "")                                                                           \
    P(std::string, lipsImageCrop, LipsImageCrop, "")                                                                   \
    P(std::string, lipsMaskCrop, LipsMaskCrop, "")                                                                     \
    P(std::string, shimmerTextureDefault, ShimmerTextureDefault, "")                                                   \
    P(std::string, shimmerTextureUser, ShimmerTextureUser, "")                                                         \
    P(std::shared_ptr<ZUFRect>, lipsImageCropRect, LipsImageCropRect, std::make_shared<ZUFRect>())                     \
    P(std::shared_ptr<ZUFRect>, lipsMaskCropRect, LipsMaskCropRect, std::make_shared<ZUFRect>())                       \
    P(float, glossStrength, GlossStrength, 0.0f)                                                                       \
    P(float, shimmerStrength, ShimmerStrength, 0.0f)                                                                   \
    P(std::int64_t, visMethod, VisMethod, 0)                                                                           \
    P(float, minVisibility, MinVisibility, 0.8f)

class ZUFMakeupLipsV6 : public ZUFComponent {
    // The type string comes from the class name with its first three characters cut, so renaming
    // the class also changes the type.
    ZUF_COMPONENT_DECLARE(ZUF_MAKEUP_LIPS_V6_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_MAKEUP_LIPS_V6_H_
