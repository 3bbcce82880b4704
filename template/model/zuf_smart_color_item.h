/*
 * Stores three integer channels and a float share, all 0 in a new object; the table sets no bounds
 * on the channels or on the share.
 */
#ifndef TEMPLATE_MODEL_ZUF_SMART_COLOR_ITEM_H_
#define TEMPLATE_MODEL_ZUF_SMART_COLOR_ITEM_H_

// An integer RGB colour with its share.

#include <cstdint>

#include "template/model/zuf_serializable.h"

#define ZUF_SMART_COLOR_ITEM_PROPERTIES(P) \
    P(std::int64_t, r, R, 0)          \
    P(std::int64_t, g, G, 0)          \
    P(std::int64_t, b, B, 0)          \
    P(float, percent, Percent, 0.0f)

class ZUFSmartColorItem : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_SMART_COLOR_ITEM_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_SMART_COLOR_ITEM_H_
