#ifndef TEMPLATE_MODEL_ZUF_TIME_LINE_H_
#define TEMPLATE_MODEL_ZUF_TIME_LINE_H_

// A point or range on a time line tied to an entity (-1: none). Its `type` is
// a plain field, never a class choice.

#include <cstdint>
#include <memory>
#include <string>

#include "template/model/zuf_serializable.h"
#include "template/model/zuf_time_range.h"

#define ZUF_TIME_LINE_PROPERTIES(P)                                                  \
    P(std::string, type, Type, {})                                                   \
    P(std::int64_t, entityID, EntityID, -1)                                          \
    P(std::shared_ptr<ZUFTimeRange>, range, Range, std::make_shared<ZUFTimeRange>()) \
    P(std::int64_t, time, Time, -2147483648LL)                                       \
    P(std::string, event, Event, {})

class ZUFTimeLine : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_TIME_LINE_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_TIME_LINE_H_
