/*
 * Declares a component for a user-supplied material. Its render target is held as an integer but
 * passes through a string converter when written and read, while the remaining properties keep
 * their plain form.
 */
#ifndef TEMPLATE_MODEL_ZUF_USER_MATERIAL_H_
#define TEMPLATE_MODEL_ZUF_USER_MATERIAL_H_

// User material: default resource, where it renders (written and reported by
// its name), tracker type and target keys, face mask and source.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "template/model/zuf_component.h"
#include "template/model/zuf_string_converters.h"

// Only renderToTargetType has a converter; trackerType stays a bare number in the data. By the
// converter's contract, text that is neither a known name nor a decimal reads as 0, which is also
// the default here, so the two cases look alike afterwards.
#define ZUF_USER_MATERIAL_PROPERTIES(P)                                                                        \
    P(std::string, defaultResourceSrc, DefaultResourceSrc, "")                                                 \
    P(std::int64_t, renderToTargetType, RenderToTargetType, 0,                                                 \
      jsonmodel::convertWith<ZUFMaterialSupportRenderToTargetTypeStringConverter>())                           \
    P(std::int64_t, trackerType, TrackerType, 0)                                                               \
    P(std::string, faceMaskPath, FaceMaskPath, "")                                                             \
    P(nlohmann::json, trackerTargetKeys, TrackerTargetKeys, nlohmann::json::array(), jsonmodel::stringArray()) \
    P(std::string, src, Src, "")

class ZUFUserMaterial : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_USER_MATERIAL_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_USER_MATERIAL_H_
