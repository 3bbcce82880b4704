#ifndef TEMPLATE_MODEL_ZUF_WHITE_BALANCE_CONFIG_H_
#define TEMPLATE_MODEL_ZUF_WHITE_BALANCE_CONFIG_H_

// White balance: temperature and tint. A record: its setters only store.

#include "template/model/zuf_serializable.h"

#define ZUF_WHITE_BALANCE_CONFIG_PROPERTIES(P) \
    P(float, temperature, Temperature, 0.0f)   \
    P(float, tint, Tint, 0.0f)

class ZUFWhiteBalanceConfig : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_WHITE_BALANCE_CONFIG_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_WHITE_BALANCE_CONFIG_H_
