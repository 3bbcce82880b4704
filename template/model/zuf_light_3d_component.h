/*
 * Holds the settings of one 3D light as a single property list, which the class expands here to
 * declare its members and the source expands again to define them. Position, sky box and shadow
 * are held through shared pointers, so code that copies such a pointer refers to the same object
 * as the light.
 */
#ifndef TEMPLATE_MODEL_ZUF_LIGHT_3D_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_LIGHT_3D_COMPONENT_H_

// 3D light: type, intensity, colour, radius, position, cone angles, image-based
// lighting and irradiance paths, environment rotation, and its own sky-box and
// shadow records (changing a field inside them reports nothing).

#include <cstdint>
#include <memory>
#include <string>

#include "template/model/zuf_component.h"
#include "template/model/zuf_shadow_config.h"
#include "template/model/zuf_sky_box_config.h"
#include "template/model/zuf_vec3.h"

// Intensity starts at 0 while radius starts at 4. The three make_shared defaults give a new light
// real objects rather than null pointers. Keep explanations outside the list: the trailing
// backslashes join its lines, so a line comment between rows would swallow the rows after it.
#define ZUF_LIGHT_3D_COMPONENT_PROPERTIES(P)                                                             \
    P(std::int64_t, lightType, LightType, 0)                                                             \
    P(float, intensity, Intensity, 0.0f)                                                                 \
    P(std::string, lightColor, LightColor, "")                                                           \
    P(float, radius, Radius, 4.0f)                                                                       \
    P(std::shared_ptr<ZUFVec3>, position, Position, std::make_shared<ZUFVec3>())                         \
    P(float, innerAngle, InnerAngle, 0.0f)                                                               \
    P(float, outerAngle, OuterAngle, 0.0f)                                                               \
    P(std::string, iblPath, IblPath, "")                                                                 \
    P(std::string, irradiancePath, IrradiancePath, "")                                                   \
    P(float, envRotation, EnvRotation, 0.0f)                                                             \
    P(std::shared_ptr<ZUFSkyBoxConfig>, skyBoxConfig, SkyBoxConfig, std::make_shared<ZUFSkyBoxConfig>()) \
    P(std::shared_ptr<ZUFShadowConfig>, shadowConfig, ShadowConfig, std::make_shared<ZUFShadowConfig>())

class ZUFLight3DComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_LIGHT_3D_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_LIGHT_3D_COMPONENT_H_
