#ifndef TEMPLATE_MODEL_ZUF_SUB_ASSET_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_SUB_ASSET_COMPONENT_H_

// Use of sub-assets: their indexes, how they are applied, rendering after the
// transform, use of the properties' size and caching of the render result.

#include <cstdint>
#include <nlohmann/json.hpp>

#include "template/model/zuf_component.h"

#define ZUF_SUB_ASSET_COMPONENT_PROPERTIES(P)                                              \
    P(nlohmann::json, indexes, Indexes, nlohmann::json::array(), jsonmodel::numberArray()) \
    P(std::int64_t, subAssetApplyType, SubAssetApplyType, 0)                               \
    P(bool, renderAfterTransform, RenderAfterTransform, false)                             \
    P(bool, isUsingPropertiesSize, IsUsingPropertiesSize, false)                           \
    P(bool, cacheRenderResult, CacheRenderResult, false)

class ZUFSubAssetComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_SUB_ASSET_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_SUB_ASSET_COMPONENT_H_
