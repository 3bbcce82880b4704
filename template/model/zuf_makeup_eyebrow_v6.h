/*
 * Extends the shared makeup settings with two eyebrow image names and a crop rectangle, leaving
 * the face image, mask and visibility values to the base.
 */
#ifndef TEMPLATE_MODEL_ZUF_MAKEUP_EYEBROW_V6_H_
#define TEMPLATE_MODEL_ZUF_MAKEUP_EYEBROW_V6_H_

// Eyebrow makeup: image names and the crop rectangle.

#include <memory>
#include <string>

#include "template/model/zuf_makeup_component.h"
#include "template/model/zuf_rect.h"

// A ZUFRect is created for cropRect by default, so a new component does not start with null.
#define ZUF_MAKEUP_EYEBROW_V6_PROPERTIES(P)                                       \
    P(std::string, eyebrowImageName, EyebrowImageName, "")                        \
    P(std::string, eyebrowCropImageName, EyebrowCropImageName, "")                \
    P(std::shared_ptr<ZUFRect>, cropRect, CropRect, std::make_shared<ZUFRect>())

class ZUFMakeupEyebrowV6 : public ZUFMakeupComponent {
    ZUF_COMPONENT_DECLARE(ZUF_MAKEUP_EYEBROW_V6_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_MAKEUP_EYEBROW_V6_H_
