/*
 * Adds the eye-specific values to the image, mask and visibility settings inherited from
 * ZUFMakeupComponent, so this list names just the additions.
 */
#ifndef TEMPLATE_MODEL_ZUF_MAKEUP_EYE_V6_H_
#define TEMPLATE_MODEL_ZUF_MAKEUP_EYE_V6_H_

// Eye makeup: image names, the crop rectangle and the eye-mesh option.

#include <cstdint>
#include <memory>
#include <string>

#include "template/model/zuf_makeup_component.h"
#include "template/model/zuf_rect.h"

// The crop rectangle starts as a ZUFRect object, not null; its starting bounds are whatever that
// class sets by default.
#define ZUF_MAKEUP_EYE_V6_PROPERTIES(P)                                           \
    P(std::string, eyeImageName, EyeImageName, "")                                \
    P(std::string, eyeCropImageName, EyeCropImageName, "")                        \
    P(std::shared_ptr<ZUFRect>, cropRect, CropRect, std::make_shared<ZUFRect>())  \
    P(std::int64_t, eyeMeshOptType, EyeMeshOptType, 0)

class ZUFMakeupEyeV6 : public ZUFMakeupComponent {
    ZUF_COMPONENT_DECLARE(ZUF_MAKEUP_EYE_V6_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_MAKEUP_EYE_V6_H_
