#ifndef TEMPLATE_MODEL_ZUF_SCREEN_TRANSFORM_H_
#define TEMPLATE_MODEL_ZUF_SCREEN_TRANSFORM_H_

// Screen transform: the basic transform plus anchor and offset rectangles
// and a pivot. Entities of kind 0 start with one.

#include <memory>

#include "template/model/zuf_basic_transform.h"
#include "template/model/zuf_vec2.h"

#define ZUF_SCREEN_TRANSFORM_PROPERTIES(P)                                             \
    P(std::shared_ptr<ZUFRect>, anchor, Anchor, ZUFRectMake(-1.0f, -1.0f, 1.0f, 1.0f)) \
    P(std::shared_ptr<ZUFRect>, offset, Offset, std::make_shared<ZUFRect>())           \
    P(std::shared_ptr<ZUFVec2>, pivot, Pivot, std::make_shared<ZUFVec2>())

class ZUFScreenTransform : public ZUFBasicTransform {
    ZUF_COMPONENT_DECLARE(ZUF_SCREEN_TRANSFORM_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_SCREEN_TRANSFORM_H_
