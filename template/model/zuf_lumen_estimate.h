/*
 * Carries the values of one estimated light as a plain record. The vectors are JSON arrays rather
 * than vector objects, unlike the position of ZUFLight3DComponent, so moving values between the
 * two needs a conversion.
 */
#ifndef TEMPLATE_MODEL_ZUF_LUMEN_ESTIMATE_H_
#define TEMPLATE_MODEL_ZUF_LUMEN_ESTIMATE_H_

// One estimated light: type, intensity, radius, position, RGB colour and
// direction as number arrays of any length, cone angles, image-based-lighting
// and irradiance map paths, environment rotation and shadows.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "template/model/zuf_serializable.h"

// The three array rows pass jsonmodel::numberArray() as a fifth argument, and each starts as an
// empty array, so check the length before indexing. The third column keeps the underscores and
// capitalises just the first letter, as in Light_type, and must stay in step with the second.
#define ZUF_LUMEN_ESTIMATE_PROPERTIES(P)                                                       \
    P(std::int64_t, light_type, Light_type, 0)                                                 \
    P(float, intensity, Intensity, 0.0f)                                                       \
    P(float, radius, Radius, 0.0f)                                                             \
    P(nlohmann::json, position, Position, nlohmann::json::array(), jsonmodel::numberArray())   \
    P(nlohmann::json, color_rgb, Color_rgb, nlohmann::json::array(), jsonmodel::numberArray()) \
    P(nlohmann::json, direction, Direction, nlohmann::json::array(), jsonmodel::numberArray()) \
    P(float, inner_angle, Inner_angle, 0.0f)                                                   \
    P(float, outer_angle, Outer_angle, 0.0f)                                                   \
    P(std::string, ibl_path, Ibl_path, "")                                                     \
    P(std::string, irradiance_path, Irradiance_path, "")                                       \
    P(float, env_rotation, Env_rotation, 0.0f)                                                 \
    P(bool, cast_shadows, Cast_shadows, false)                                                 \
    P(std::int64_t, shadow_map_size, Shadow_map_size, 0)

class ZUFLumenEstimate : public ZUFSerializable {
    // JSONMODEL_DECLARE is used without the component wrapper, so no classType() or type()
    // override is added here.
    JSONMODEL_DECLARE(ZUF_LUMEN_ESTIMATE_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_LUMEN_ESTIMATE_H_
