#ifndef TEMPLATE_MODEL_ZUF_IMAGE_H_
#define TEMPLATE_MODEL_ZUF_IMAGE_H_

// An image source with scale mode, display duration and looping.

#include <cstdint>
#include <string>

#include "template/model/zuf_component.h"

#define ZUF_IMAGE_PROPERTIES(P)              \
    P(std::int64_t, scaleMode, ScaleMode, 2) \
    P(std::int64_t, duration, Duration, 0)   \
    P(bool, loop, Loop, true)                \
    P(std::string, src, Src, "")

class ZUFImage : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_IMAGE_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_IMAGE_H_
