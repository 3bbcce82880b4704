#ifndef TEMPLATE_MODEL_ZUF_TIME_RANGE_H_
#define TEMPLATE_MODEL_ZUF_TIME_RANGE_H_

// Start and duration; -2147483648 in both marks a range never set.

#include <cstdint>

#include "template/model/zuf_serializable.h"

#define ZUF_TIME_RANGE_PROPERTIES(P) \
    P(std::int64_t, startTime, StartTime, -2147483648LL)  \
    P(std::int64_t, duration, Duration, -2147483648LL)

class ZUFTimeRange : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_TIME_RANGE_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_TIME_RANGE_H_
