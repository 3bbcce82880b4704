#ifndef TEMPLATE_MODEL_ZUF_LAYER_SET_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_LAYER_SET_COMPONENT_H_

// Layer mask of an entity (layer 1 at first).

#include <cstdint>

#include "template/model/zuf_component.h"

#define ZUF_LAYER_SET_COMPONENT_PROPERTIES(P) P(std::int64_t, layers, Layers, 1)

class ZUFLayerSetComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_LAYER_SET_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_LAYER_SET_COMPONENT_H_
