#ifndef TEMPLATE_MODEL_ZUF_MAKEUP_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_MAKEUP_COMPONENT_H_

// Base of the eyebrow, eye, face and iris makeup: face image, mask and points
// file, visibility method and minimum, and an extra flag. Subclasses write these
// six keys ahead of their own.

#include <cstdint>
#include <string>

#include "template/model/zuf_component.h"

#define ZUF_MAKEUP_COMPONENT_PROPERTIES(P)              \
    P(std::string, faceImage, FaceImage, "")            \
    P(std::string, faceMask, FaceMask, "")              \
    P(std::string, facePointsFile, FacePointsFile, "")  \
    P(std::int64_t, visMethod, VisMethod, 0)            \
    P(float, minVisibility, MinVisibility, 0.8f)        \
    P(std::int64_t, extraFlag, ExtraFlag, 0)

class ZUFMakeupComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_MAKEUP_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_MAKEUP_COMPONENT_H_
