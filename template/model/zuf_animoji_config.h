#ifndef TEMPLATE_MODEL_ZUF_ANIMOJI_CONFIG_H_
#define TEMPLATE_MODEL_ZUF_ANIMOJI_CONFIG_H_

// One pair of a blend-shape name and an expression name of an avatar. A
// record: its setters only store.

#include <string>

#include "template/model/zuf_serializable.h"

#define ZUF_ANIMOJI_CONFIG_PROPERTIES(P)               \
    P(std::string, blendShapeName, BlendShapeName, "") \
    P(std::string, expressionName, ExpressionName, "")

class ZUFAnimojiConfig : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_ANIMOJI_CONFIG_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_ANIMOJI_CONFIG_H_
