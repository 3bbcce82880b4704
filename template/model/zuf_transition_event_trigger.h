/*
 * Declares an event trigger that extends ZUFEventTrigger with a list of ZUFTransitionEventInfos
 * records, each pairing a selection with a time offset.
 */
#ifndef TEMPLATE_MODEL_ZUF_TRANSITION_EVENT_TRIGGER_H_
#define TEMPLATE_MODEL_ZUF_TRANSITION_EVENT_TRIGGER_H_

// An event trigger that also picks transition selections.

#include <memory>
#include <vector>

#include "template/model/zuf_event_trigger.h"
#include "template/model/zuf_transition_event_infos.h"

// The list holds only what this class adds to ZUFEventTrigger, and starts empty.
#define ZUF_TRANSITION_EVENT_TRIGGER_PROPERTIES(P) \
    P(std::vector<std::shared_ptr<ZUFTransitionEventInfos>>, transitionEventInfos, TransitionEventInfos, {})

class ZUFTransitionEventTrigger : public ZUFEventTrigger {
    ZUF_COMPONENT_DECLARE(ZUF_TRANSITION_EVENT_TRIGGER_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_TRANSITION_EVENT_TRIGGER_H_
