#ifndef TEMPLATE_MODEL_ZUF_TRANSFORM_H_
#define TEMPLATE_MODEL_ZUF_TRANSFORM_H_

// 2D transform: anchor and position points, an integer size, a rotation angle
// and visibility (hidden when new).

#include <memory>

#include "template/model/zuf_component.h"
#include "template/model/zuf_position.h"
#include "template/model/zuf_size.h"

#define ZUF_TRANSFORM_PROPERTIES(P)                                                      \
    P(std::shared_ptr<ZUFPosition>, anchor, Anchor, std::make_shared<ZUFPosition>())     \
    P(std::shared_ptr<ZUFPosition>, position, Position, std::make_shared<ZUFPosition>()) \
    P(std::shared_ptr<ZUFSize>, size, Size, std::make_shared<ZUFSize>())                 \
    P(float, rotation, Rotation, 0.0f)                                                   \
    P(bool, visible, Visible, false)

class ZUFTransform : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_TRANSFORM_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_TRANSFORM_H_
