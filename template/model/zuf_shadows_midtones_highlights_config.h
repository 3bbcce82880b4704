#ifndef TEMPLATE_MODEL_ZUF_SHADOWS_MIDTONES_HIGHLIGHTS_CONFIG_H_
#define TEMPLATE_MODEL_ZUF_SHADOWS_MIDTONES_HIGHLIGHTS_CONFIG_H_

// Colour and weight of shadows, midtones and highlights, and the ranges that
// split them. Colours are "#" and eight hex digits, stored unchecked. A record:
// its setters only store.

#include <memory>
#include <string>

#include "template/model/zuf_record_makers.h"
#include "template/model/zuf_serializable.h"
#include "template/model/zuf_vec4.h"

#define ZUF_SHADOWS_MIDTONES_HIGHLIGHTS_CONFIG_PROPERTIES(P)      \
    P(std::string, shadowsColor, ShadowsColor, "#FFFFFF00")       \
    P(float, shadowsWeight, ShadowsWeight, 0.0f)                  \
    P(std::string, midtonesColor, MidtonesColor, "#FFFFFF00")     \
    P(float, midtonesWeight, MidtonesWeight, 0.0f)                \
    P(std::string, highlightsColor, HighlightsColor, "#FFFFFF00") \
    P(float, highlightsWeight, HighlightsWeight, 0.0f)            \
    P(std::shared_ptr<ZUFVec4>, ranges, Ranges, ZUFVec4Make(0.0f, 0.333f, 0.55f, 1.0f))

class ZUFShadowsMidtonesHighlightsConfig : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_SHADOWS_MIDTONES_HIGHLIGHTS_CONFIG_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_SHADOWS_MIDTONES_HIGHLIGHTS_CONFIG_H_
