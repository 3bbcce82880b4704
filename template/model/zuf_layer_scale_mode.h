/*
 * Keeps a layer index and its scale mode in a record whose one property list serves both the
 * declaration here and the source's definition.
 */
#ifndef TEMPLATE_MODEL_ZUF_LAYER_SCALE_MODE_H_
#define TEMPLATE_MODEL_ZUF_LAYER_SCALE_MODE_H_

// How one layer scales; index -1 is no layer.

#include <cstdint>

#include "template/model/zuf_serializable.h"

#define ZUF_LAYER_SCALE_MODE_PROPERTIES(P) \
    P(std::int64_t, scaleLayerIndex, ScaleLayerIndex, -1)  \
    P(std::int64_t, scaleMode, ScaleMode, 2)

class ZUFLayerScaleMode : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_LAYER_SCALE_MODE_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_LAYER_SCALE_MODE_H_
