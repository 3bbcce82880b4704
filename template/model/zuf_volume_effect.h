#ifndef TEMPLATE_MODEL_ZUF_VOLUME_EFFECT_H_
#define TEMPLATE_MODEL_ZUF_VOLUME_EFFECT_H_

// A volume change over a span: start and end offsets (-2147483648 while unset),
// duration, and start and end volume.

#include <cstdint>

#include "template/model/zuf_serializable.h"

#define ZUF_VOLUME_EFFECT_PROPERTIES(P)                      \
    P(std::int64_t, startOffset, StartOffset, -2147483648LL) \
    P(std::int64_t, endOffset, EndOffset, -2147483648LL)     \
    P(std::int64_t, duration, Duration, 0)                   \
    P(float, start, Start, 0.0f)                             \
    P(float, end, End, 0.0f)

class ZUFVolumeEffect : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_VOLUME_EFFECT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_VOLUME_EFFECT_H_
