/*
 * Holds the options for driving a model from a tracked body. The bone table is kept as JSON, the
 * offset as a shared vector object and the rest as plain values.
 */
#ifndef TEMPLATE_MODEL_ZUF_BODY_DRIVING_3D_H_
#define TEMPLATE_MODEL_ZUF_BODY_DRIVING_3D_H_

// Drives a 3D model by the tracked body: body and hand modes, tracked bones
// (bone name to number), movement type, offset, translation, blocking and
// ground-contact options.

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "template/model/zuf_component.h"
#include "template/model/zuf_vec3.h"

// The five enable switches start off, and X/Y translation is switched apart from Z. trackingBones
// starts as an empty JSON object because a default-built JSON value would be null, not a
// dictionary. Despite its name, halfBodyMode starts as "FullBodyMode".
#define ZUF_BODY_DRIVING_3D_PROPERTIES(P)                                                                    \
    P(std::string, halfBodyMode, HalfBodyMode, "FullBodyMode")                                               \
    P(bool, enableHandMode, EnableHandMode, false)                                                           \
    P(nlohmann::json, trackingBones, TrackingBones, nlohmann::json::object(), jsonmodel::numberDictionary()) \
    P(std::int64_t, modelMoveType, ModelMoveType, 0)                                                         \
    P(std::shared_ptr<ZUFVec3>, offsetXYZ, OffsetXYZ, std::make_shared<ZUFVec3>())                           \
    P(bool, enableTranslateXY, EnableTranslateXY, false)                                                     \
    P(bool, enableTranslateZ, EnableTranslateZ, false)                                                       \
    P(bool, enableBlockByBody, EnableBlockByBody, false)                                                     \
    P(bool, enableContactGround, EnableContactGround, false)                                                 \
    P(std::int64_t, groundPlaneEntityId, GroundPlaneEntityId, 0)

class ZUFBodyDriving3D : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_BODY_DRIVING_3D_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_BODY_DRIVING_3D_H_
