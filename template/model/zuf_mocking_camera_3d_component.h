/*
 * Declares a camera component as one property list, which the class passes to its declaring macro
 * so that fields and accessors come from a single place.
 */
#ifndef TEMPLATE_MODEL_ZUF_MOCKING_CAMERA_3D_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_MOCKING_CAMERA_3D_COMPONENT_H_

// Projection settings of a 3D camera only; projection and field-of-view
// types travel as their names.

#include <cstdint>

#include "template/model/zuf_component.h"
#include "template/model/zuf_string_converters.h"

// Both type properties are held as integers, and the converter given as a fifth argument maps each
// to its name in JSON. Near and far both start at 0, so a new component describes an empty depth
// range until the host sets them.
#define ZUF_MOCKING_CAMERA_3D_COMPONENT_PROPERTIES(P)                                                 \
    P(std::int64_t, projectionType, ProjectionType, 0,                                                \
      jsonmodel::convertWith<ZUFCamera3DProjectionTypeStringConverter>())                             \
    P(float, near, Near, 0.0f)                                                                        \
    P(float, far, Far, 0.0f)                                                                          \
    P(std::int64_t, fovType, FovType, 0, jsonmodel::convertWith<ZUFCamera3DFovTypeStringConverter>()) \
    P(float, fov, Fov, 0.0f)                                                                          \
    P(float, orthographicSize, OrthographicSize, 0.0f)

class ZUFMockingCamera3DComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_MOCKING_CAMERA_3D_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_MOCKING_CAMERA_3D_COMPONENT_H_
