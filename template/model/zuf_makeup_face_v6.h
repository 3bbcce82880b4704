#ifndef TEMPLATE_MODEL_ZUF_MAKEUP_FACE_V6_H_
#define TEMPLATE_MODEL_ZUF_MAKEUP_FACE_V6_H_

// Face makeup, V6 generation: the properties of ZUFMakeupFace under its own
// type. A class of its own, so documents keep the generation they name.

#include "template/model/zuf_makeup_face.h"

class ZUFMakeupFaceV6 : public ZUFMakeupComponent {
    ZUF_COMPONENT_DECLARE(ZUF_MAKEUP_FACE_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_MAKEUP_FACE_V6_H_
