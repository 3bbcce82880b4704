#ifndef TEMPLATE_MODEL_ZUF_TEXT_REPLACE_ITEM_H_
#define TEMPLATE_MODEL_ZUF_TEXT_REPLACE_ITEM_H_

// Text style of a replacement: faux bold and italic, font family and style,
// stroke, leading, tracking, background (an integer alpha), text colour,
// justification and layer size.

#include <cstdint>
#include <string>

#include "template/model/zuf_serializable.h"

#define ZUF_TEXT_REPLACE_ITEM_PROPERTIES(P)              \
    P(bool, fauxBold, FauxBold, false)                   \
    P(bool, fauxItalic, FauxItalic, false)               \
    P(std::string, fontFamily, FontFamily, "")           \
    P(std::string, fontStyle, FontStyle, "")             \
    P(bool, applyStroke, ApplyStroke, false)             \
    P(std::string, strokeColor, StrokeColor, "")         \
    P(float, strokeWidth, StrokeWidth, 1.0f)             \
    P(float, leading, Leading, 0.0f)                     \
    P(float, tracking, Tracking, 0.0f)                   \
    P(std::string, backgroundColor, BackgroundColor, "") \
    P(std::int64_t, backgroundAlpha, BackgroundAlpha, 0) \
    P(std::string, textColor, TextColor, "")             \
    P(std::int64_t, justification, Justification, 0)     \
    P(float, layerWidth, LayerWidth, 0.0f)               \
    P(float, layerHeight, LayerHeight, 0.0f)             \
    P(bool, strokeOverFill, StrokeOverFill, false)

class ZUFTextReplaceItem : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_TEXT_REPLACE_ITEM_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_TEXT_REPLACE_ITEM_H_
