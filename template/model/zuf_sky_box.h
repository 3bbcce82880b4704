#ifndef TEMPLATE_MODEL_ZUF_SKY_BOX_H_
#define TEMPLATE_MODEL_ZUF_SKY_BOX_H_

// Sky box: background lookup table, cube map and mask type.

#include <cstdint>
#include <string>

#include "template/model/zuf_component.h"

#define ZUF_SKY_BOX_PROPERTIES(P)        \
    P(std::string, bgLut, BgLut, "")     \
    P(std::string, cubeMap, CubeMap, "") \
    P(std::int64_t, maskType, MaskType, 0)

class ZUFSkyBox : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_SKY_BOX_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_SKY_BOX_H_
