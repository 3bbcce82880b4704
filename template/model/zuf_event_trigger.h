#ifndef TEMPLATE_MODEL_ZUF_EVENT_TRIGGER_H_
#define TEMPLATE_MODEL_ZUF_EVENT_TRIGGER_H_

// The event that triggers an entity and its offset; -2147483648 is an offset
// not set.

#include <cstdint>
#include <string>

#include "template/model/zuf_component.h"

#define ZUF_EVENT_TRIGGER_PROPERTIES(P)                      \
    P(std::string, event, Event, {})                         \
    P(std::int64_t, startOffset, StartOffset, -2147483648LL) \
    P(std::int64_t, timeOffsetType, TimeOffsetType, 0)

class ZUFEventTrigger : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_EVENT_TRIGGER_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_EVENT_TRIGGER_H_
