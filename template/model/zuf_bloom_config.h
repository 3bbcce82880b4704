#ifndef TEMPLATE_MODEL_ZUF_BLOOM_CONFIG_H_
#define TEMPLATE_MODEL_ZUF_BLOOM_CONFIG_H_

// Bloom: switch, strength, levels, colour and threshold. A record: its setters
// only store.

#include <string>

#include "template/model/zuf_serializable.h"

#define ZUF_BLOOM_CONFIG_PROPERTIES(P)                  \
    P(bool, enable, Enable, false)                      \
    P(float, strength, Strength, 0.1f)                  \
    P(float, levels, Levels, 1.0f)                      \
    P(std::string, bloomColor, BloomColor, "#FFFFFFFF") \
    P(float, thresholdValue, ThresholdValue, 1.0f)

class ZUFBloomConfig : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_BLOOM_CONFIG_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_BLOOM_CONFIG_H_
