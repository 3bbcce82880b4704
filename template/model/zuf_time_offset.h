#ifndef TEMPLATE_MODEL_ZUF_TIME_OFFSET_H_
#define TEMPLATE_MODEL_ZUF_TIME_OFFSET_H_

// How long an entity is shown and how often it loops; -2147483648 is a time
// not set.

#include <cstdint>

#include "template/model/zuf_component.h"

#define ZUF_TIME_OFFSET_PROPERTIES(P)                        \
    P(std::int64_t, startOffset, StartOffset, -2147483648LL) \
    P(std::int64_t, endOffset, EndOffset, -2147483648LL)     \
    P(std::int64_t, duration, Duration, -2147483648LL)       \
    P(std::int64_t, loopCount, LoopCount, 0)                 \
    P(bool, visibleWhileOverTime, VisibleWhileOverTime, false)

class ZUFTimeOffset : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_TIME_OFFSET_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_TIME_OFFSET_H_
