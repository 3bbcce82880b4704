/*
 * Keeps the settings of the mask effect in one property table, which the class declaration and the
 * definition in the source file both expand, so a property is added or changed in a single row. A
 * row gives type, name, capitalised name and starting value; cutRange adds an option that has its
 * JSON array mapped as numbers. The class adds no code of its own to the table.
 */
#ifndef TEMPLATE_MODEL_ZUF_SEGMENTATION_H_
#define TEMPLATE_MODEL_ZUF_SEGMENTATION_H_

// Segmentation mask effect: mask resource, cut range, an outline along the mask
// edge drawn in a colour or from a texture strip, background colour and alpha,
// render target, following the face and mask inversion.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "template/model/zuf_component.h"

// A new object has the stroke off and its width at 0, while the strip values already describe one
// cell: 1 row, 1 column and 1 item, sized 30 by 30 with a gap of 30 and an offset of 20. bgAlpha
// starts at 1, not 0. Row names are also the stored names, so renaming a row cuts it off from data
// already written.
#define ZUF_SEGMENTATION_PROPERTIES(P)                                                       \
    P(std::string, maskResource, MaskResource, "")                                           \
    P(nlohmann::json, cutRange, CutRange, nlohmann::json::array(), jsonmodel::numberArray()) \
    P(bool, strokeEnable, StrokeEnable, false)                                               \
    P(std::string, strokeColor, StrokeColor, "")                                             \
    P(std::string, bgColor, BgColor, "")                                                     \
    P(float, strokeWidth, StrokeWidth, 0.0f)                                                 \
    P(float, strokeGap, StrokeGap, 0.0f)                                                     \
    P(std::string, strokeBorderType, StrokeBorderType, "")                                   \
    P(std::string, renderTarget, RenderTarget, "")                                           \
    P(float, bgAlpha, BgAlpha, 1.0f)                                                         \
    P(bool, segmentFollowFace, SegmentFollowFace, false)                                     \
    P(std::string, strokeTextureResource, StrokeTextureResource, "")                         \
    P(std::int64_t, strokeTextureRow, StrokeTextureRow, 1)                                   \
    P(std::int64_t, strokeTextureColumn, StrokeTextureColumn, 1)                             \
    P(std::int64_t, strokeTextureItemNum, StrokeTextureItemNum, 1)                           \
    P(float, strokeSpeedLevel, StrokeSpeedLevel, 50.0f)                                      \
    P(bool, isMaskInvert, IsMaskInvert, false)                                               \
    P(std::int64_t, strokeItemHeight, StrokeItemHeight, 30)                                  \
    P(std::int64_t, strokeItemWidth, StrokeItemWidth, 30)                                    \
    P(std::int64_t, strokeItemGap, StrokeItemGap, 30)                                        \
    P(std::int64_t, strokeItemOffset, StrokeItemOffset, 20)

class ZUFSegmentation : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_SEGMENTATION_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_SEGMENTATION_H_
