#ifndef TEMPLATE_MODEL_ZUF_ASSET_INFO_H_
#define TEMPLATE_MODEL_ZUF_ASSET_INFO_H_

// Information on the asset: random seed, duration, root path, an initialised
// flag (only ever set by its setter) and controller type.

#include <cstdint>
#include <string>

#include "template/model/zuf_component.h"

#define ZUF_ASSET_INFO_PROPERTIES(P)           \
    P(std::int64_t, randomSeed, RandomSeed, 0) \
    P(std::int64_t, duration, Duration, 0)     \
    P(std::string, rootPath, RootPath, "")     \
    P(bool, inited, Inited, false)             \
    P(std::int64_t, controllerType, ControllerType, 0)

class ZUFAssetInfo : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_ASSET_INFO_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_ASSET_INFO_H_
