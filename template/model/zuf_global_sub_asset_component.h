/*
 * Declares a component that stores three integers from one property list.
 */
#ifndef TEMPLATE_MODEL_ZUF_GLOBAL_SUB_ASSET_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_GLOBAL_SUB_ASSET_COMPONENT_H_

// Size of the global sub-asset: size type, width and height.

#include <cstdint>

#include "template/model/zuf_component.h"

// Width and height are whole numbers starting at 0, so 0 cannot be told from a size never set. The
// size type has no name converter.
#define ZUF_GLOBAL_SUB_ASSET_COMPONENT_PROPERTIES(P)                   \
    P(std::int64_t, globalSubAssetSizeType, GlobalSubAssetSizeType, 0) \
    P(std::int64_t, width, Width, 0)                                   \
    P(std::int64_t, height, Height, 0)

class ZUFGlobalSubAssetComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_GLOBAL_SUB_ASSET_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_GLOBAL_SUB_ASSET_COMPONENT_H_
