/*
 * Declares a component that stores a single integer property, starting at 0.
 */
#ifndef TEMPLATE_MODEL_ZUF_FACE_3D_TRACKING_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_FACE_3D_TRACKING_COMPONENT_H_

// 3D face tracking of one face.

#include <cstdint>

#include "template/model/zuf_component.h"

// One number here, while ZUFFaceTracking keeps a JSON array under the same name.
#define ZUF_FACE_3D_TRACKING_COMPONENT_PROPERTIES(P) P(std::int64_t, faceIndex, FaceIndex, 0)

class ZUFFace3DTrackingComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_FACE_3D_TRACKING_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_FACE_3D_TRACKING_COMPONENT_H_
