#ifndef TEMPLATE_MODEL_ZUF_MAKEUP_LIPS_H_
#define TEMPLATE_MODEL_ZUF_MAKEUP_LIPS_H_

// Lips makeup: mask, type (written and reported by its name), lookup table,
// colour and image. Not a ZUFMakeupComponent: it declares the visibility
// properties itself.

#include <cstdint>
#include <string>

#include "template/model/zuf_component.h"
#include "template/model/zuf_string_converters.h"

#define ZUF_MAKEUP_LIPS_PROPERTIES(P)                                                             \
    P(std::string, lipsMask, LipsMask, "")                                                        \
    P(std::int64_t, lipsType, LipsType, 1, jsonmodel::convertWith<ZUFLipsTypeStringConverter>())  \
    P(std::string, lipsLut, LipsLut, "")                                                          \
    P(std::string, lipsColor, LipsColor, "")                                                      \
    P(std::string, lipsImage, LipsImage, "")                                                      \
    P(std::int64_t, visMethod, VisMethod, 0)                                                      \
    P(float, minVisibility, MinVisibility, 0.8f)

class ZUFMakeupLips : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_MAKEUP_LIPS_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_MAKEUP_LIPS_H_
