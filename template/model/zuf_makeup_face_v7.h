#ifndef TEMPLATE_MODEL_ZUF_MAKEUP_FACE_V7_H_
#define TEMPLATE_MODEL_ZUF_MAKEUP_FACE_V7_H_

// Face makeup, V7 generation: the base properties and a placeholder number.

#include <cstdint>

#include "template/model/zuf_makeup_component.h"

#define ZUF_MAKEUP_FACE_V7_PROPERTIES(P)                      \
    P(std::int64_t, useless_for_macro, Useless_for_macro, 0)

class ZUFMakeupFaceV7 : public ZUFMakeupComponent {
    ZUF_COMPONENT_DECLARE(ZUF_MAKEUP_FACE_V7_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_MAKEUP_FACE_V7_H_
