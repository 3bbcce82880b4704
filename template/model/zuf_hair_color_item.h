#ifndef TEMPLATE_MODEL_ZUF_HAIR_COLOR_ITEM_H_
#define TEMPLATE_MODEL_ZUF_HAIR_COLOR_ITEM_H_

// One hair-colour effect. Effect type and blend mode are written and read by
// their names; fill mode and mask type are plain numbers. A record: its setters
// only store.

#include <cstdint>
#include <string>

#include "template/model/zuf_serializable.h"
#include "template/model/zuf_string_converters.h"

#define ZUF_HAIR_COLOR_ITEM_PROPERTIES(P)                                                                          \
    P(std::int64_t, effectType, EffectType, 0, jsonmodel::convertWith<ZUFHairEffectTypeStringConverter>())         \
    P(std::string, imagePath, ImagePath, "")                                                                       \
    P(std::string, lutPath, LutPath, "")                                                                           \
    P(std::int64_t, imageFillMode, ImageFillMode, 0)                                                               \
    P(std::int64_t, imageBlendMode, ImageBlendMode, 1, jsonmodel::convertWith<ZUFBlendModeTypeStringConverter>())  \
    P(std::int64_t, maskType, MaskType, 0)

class ZUFHairColorItem : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_HAIR_COLOR_ITEM_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_HAIR_COLOR_ITEM_H_
