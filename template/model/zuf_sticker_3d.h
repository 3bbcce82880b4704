#ifndef TEMPLATE_MODEL_ZUF_STICKER_3D_H_
#define TEMPLATE_MODEL_ZUF_STICKER_3D_H_

// 3D sticker: material type (written and reported by its name), field of view,
// 3D-face-model flags, face-mesh and model types, far plane, initial position
// and rotation, rotation factor, initial camera transform, camera views,
// resource and material paths, external inputs, input render targets and
// trigger JSON.
//
// The one class whose JSON keys differ from its property names: ZUFinitPosition
// and ZUFinitRotation travel, and are reported, as "initPosition" and
// "initRotation"; the property names are never read or written. Its three
// positions start at (0, 0, 0), not at a bare position's (1, 1, 0).

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "template/model/zuf_camera_transform.h"
#include "template/model/zuf_camera_view_config.h"
#include "template/model/zuf_component.h"
#include "template/model/zuf_position.h"
#include "template/model/zuf_record_makers.h"
#include "template/model/zuf_string_converters.h"

#define ZUF_STICKER_3D_PROPERTIES(P)                                                                                  \
    P(std::int64_t, materialType, MaterialType, 0, jsonmodel::convertWith<ZUFSticker3DMaterialTypeStringConverter>()) \
    P(std::int64_t, fov, Fov, 60)                                                                                     \
    P(bool, use3DMMTransform, Use3DMMTransform, false)                                                                \
    P(bool, fit3DMM, Fit3DMM, false)                                                                                  \
    P(bool, isBoluMaterial, IsBoluMaterial, false)                                                                    \
    P(bool, needFaceMeshFacekit, NeedFaceMeshFacekit, false)                                                          \
    P(bool, enableTessellation, EnableTessellation, false)                                                            \
    P(std::int64_t, faceMeshModelType, FaceMeshModelType, 0)                                                          \
    P(std::int64_t, modelType, ModelType, 0)                                                                          \
    P(float, projectionFar, ProjectionFar, 1000.0f)                                                                   \
    P(std::int64_t, boluMaterialType, BoluMaterialType, 0)                                                            \
    P(bool, useMetal, UseMetal, false)                                                                                \
    P(std::shared_ptr<ZUFPosition>, ZUFinitPosition, ZUFinitPosition, ZUFPositionMake(0.0f, 0.0f, 0.0f),              \
      jsonmodel::key("initPosition"))                                                                                 \
    P(std::shared_ptr<ZUFPosition>, ZUFinitRotation, ZUFinitRotation, ZUFPositionMake(0.0f, 0.0f, 0.0f),              \
      jsonmodel::key("initRotation"))                                                                                 \
    P(std::shared_ptr<ZUFPosition>, rotationFactor, RotationFactor, ZUFPositionMake(0.0f, 0.0f, 0.0f))                \
    P(std::shared_ptr<ZUFCameraTransform>, initialCameraTransform, InitialCameraTransform,                            \
      std::make_shared<ZUFCameraTransform>())                                                                         \
    P(std::vector<std::shared_ptr<ZUFCameraViewConfig>>, cameraViewConfig, CameraViewConfig, {})                      \
    P(std::string, resourcePath, ResourcePath, "")                                                                    \
    P(std::string, materialPath, MaterialPath, "")                                                                    \
    P(nlohmann::json, externalInputKey, ExternalInputKey, nlohmann::json::array(), jsonmodel::stringArray())          \
    P(nlohmann::json, inputRenderTarget, InputRenderTarget, nlohmann::json::array(), jsonmodel::stringArray())        \
    P(std::string, triggerJson, TriggerJson, "")                                                                      \
    P(bool, useRealSizeHead, UseRealSizeHead, false)

class ZUFSticker3D : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_STICKER_3D_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_STICKER_3D_H_
