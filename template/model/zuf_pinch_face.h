#ifndef TEMPLATE_MODEL_ZUF_PINCH_FACE_H_
#define TEMPLATE_MODEL_ZUF_PINCH_FACE_H_

// Pinching the face by control points (current and last) with strength,
// symmetry and editing state. Changing a point held in an array reports nothing:
// the host assigns the array again.

#include <cstdint>
#include <memory>
#include <vector>

#include "template/model/zuf_component.h"
#include "template/model/zuf_point_item.h"

#define ZUF_PINCH_FACE_PROPERTIES(P)                                           \
    P(std::vector<std::shared_ptr<ZUFPointItem>>, points, Points, {})          \
    P(std::vector<std::shared_ptr<ZUFPointItem>>, lastPoints, LastPoints, {})  \
    P(float, strength, Strength, 1.0f)                                         \
    P(bool, symmetry, Symmetry, true)                                          \
    P(bool, fixPoints, FixPoints, false)                                       \
    P(bool, editMode, EditMode, false)                                         \
    P(std::int64_t, width, Width, 720)                                         \
    P(std::int64_t, height, Height, 960)

class ZUFPinchFace : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_PINCH_FACE_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_PINCH_FACE_H_
