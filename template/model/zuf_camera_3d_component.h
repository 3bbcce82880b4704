/*
 * Holds the settings of a 3D camera in one component: which layers it sees, its view volume, where
 * it draws and what it clears first. Enumerations are stored as integers, and the converters given
 * in the list change them to and from names at the edges.
 */
#ifndef TEMPLATE_MODEL_ZUF_CAMERA_3D_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_CAMERA_3D_COMPONENT_H_

// 3D camera: layer mask, projection, field of view, clip planes, viewport,
// clear values, frustum culling and render targets. The projection, field-of-view
// and buffer-flag enumerations travel as their names.

#include <cstdint>
#include <memory>
#include <string>

#include "template/model/zuf_component.h"
#include "template/model/zuf_record_makers.h"
#include "template/model/zuf_string_converters.h"

// Entries with a fifth argument are enumerations; projectionType and targetBufferFlags each take
// two lines but are one entry. As a mask, layers = 1 selects only the lowest layer, and 5 would
// select the first and third. Field of view, near and far start at 0, which spans no volume, so
// they need real values before use. Commas inside the ZUFRectMake call are shielded by its
// parentheses and do not split the macro argument.
#define ZUF_CAMERA_3D_COMPONENT_PROPERTIES(P)                                                         \
    P(std::int64_t, layers, Layers, 1)                                                                \
    P(std::int64_t, projectionType, ProjectionType, 0,                                                \
      jsonmodel::convertWith<ZUFCamera3DProjectionTypeStringConverter>())                             \
    P(std::int64_t, fovType, FovType, 0, jsonmodel::convertWith<ZUFCamera3DFovTypeStringConverter>()) \
    P(float, fov, Fov, 0.0f)                                                                          \
    P(float, size, Size, 0.0f)                                                                        \
    P(float, near, Near, 0.0f)                                                                        \
    P(float, far, Far, 0.0f)                                                                          \
    P(std::shared_ptr<ZUFRect>, viewportRect, ViewportRect, ZUFRectMake(0.0f, 0.0f, 1.0f, 1.0f))      \
    P(bool, copyInput, CopyInput, true)                                                               \
    P(std::int64_t, targetBufferFlags, TargetBufferFlags, 0,                                          \
      jsonmodel::convertWith<ZUFCamera3DTargetBufferFlagsStringConverter>())                          \
    P(std::string, clearColor, ClearColor, {})                                                        \
    P(float, clearDepth, ClearDepth, 1.0f)                                                            \
    P(std::int64_t, clearStencil, ClearStencil, 0)                                                    \
    P(bool, frustumCulling, FrustumCulling, true)                                                     \
    P(std::string, renderTargetKey, RenderTargetKey, {})                                              \
    P(bool, is_use_3d_rt_, Is_use_3d_rt_, false)                                                      \
    P(std::string, output_3d_rendertarget_, Output_3d_rendertarget_, {})

// The class body is only the macro call, so a new camera setting belongs in the list.
class ZUFCamera3DComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_CAMERA_3D_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_CAMERA_3D_COMPONENT_H_
