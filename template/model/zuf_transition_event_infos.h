#ifndef TEMPLATE_MODEL_ZUF_TRANSITION_EVENT_INFOS_H_
#define TEMPLATE_MODEL_ZUF_TRANSITION_EVENT_INFOS_H_

// One selection of a transition event and its time offset.

#include <cstdint>

#include "template/model/zuf_serializable.h"

#define ZUF_TRANSITION_EVENT_INFOS_PROPERTIES(P) \
    P(std::int64_t, selectionID, SelectionID, 0) \
    P(std::int64_t, timeOffset, TimeOffset, 0)   \
    P(std::int64_t, timeOffsetType, TimeOffsetType, 2)

class ZUFTransitionEventInfos : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_TRANSITION_EVENT_INFOS_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_TRANSITION_EVENT_INFOS_H_
