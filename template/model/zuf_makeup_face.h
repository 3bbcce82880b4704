#ifndef TEMPLATE_MODEL_ZUF_MAKEUP_FACE_H_
#define TEMPLATE_MODEL_ZUF_MAKEUP_FACE_H_

// Face makeup: the two options of the face-exchange image. The V6 generation
// has the same properties under its own type.

#include "template/model/zuf_makeup_component.h"

#define ZUF_MAKEUP_FACE_PROPERTIES(P)                                                   \
    P(bool, faceExchangeImageDisableFaceCrop, FaceExchangeImageDisableFaceCrop, false)  \
    P(bool, faceExchangeImageEnableOpacity, FaceExchangeImageEnableOpacity, true)

class ZUFMakeupFace : public ZUFMakeupComponent {
    ZUF_COMPONENT_DECLARE(ZUF_MAKEUP_FACE_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_MAKEUP_FACE_H_
