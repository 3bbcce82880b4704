#ifndef TEMPLATE_MODEL_ZUF_CURVES_CONFIG_H_
#define TEMPLATE_MODEL_ZUF_CURVES_CONFIG_H_

// Curves: shadow gamma, mid point and highlight scale per channel. A record:
// its setters only store.

#include <memory>

#include "template/model/zuf_record_makers.h"
#include "template/model/zuf_serializable.h"
#include "template/model/zuf_vec3.h"

#define ZUF_CURVES_CONFIG_PROPERTIES(P)                                                  \
    P(std::shared_ptr<ZUFVec3>, shadowGamma, ShadowGamma, ZUFVec3Make(1.0f, 1.0f, 1.0f)) \
    P(std::shared_ptr<ZUFVec3>, midPoint, MidPoint, ZUFVec3Make(1.0f, 1.0f, 1.0f))       \
    P(std::shared_ptr<ZUFVec3>, highlightScale, HighlightScale, ZUFVec3Make(1.0f, 1.0f, 1.0f))

class ZUFCurvesConfig : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_CURVES_CONFIG_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_CURVES_CONFIG_H_
