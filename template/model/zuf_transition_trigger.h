/*
 * Declares a component with one integer threshold, 0 by default. It derives directly from
 * ZUFComponent and is unrelated to ZUFTransitionEventTrigger's list.
 */
#ifndef TEMPLATE_MODEL_ZUF_TRANSITION_TRIGGER_H_
#define TEMPLATE_MODEL_ZUF_TRANSITION_TRIGGER_H_

// Threshold that triggers a transition.

#include <cstdint>

#include "template/model/zuf_component.h"

#define ZUF_TRANSITION_TRIGGER_PROPERTIES(P) P(std::int64_t, threshold, Threshold, 0)

class ZUFTransitionTrigger : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_TRANSITION_TRIGGER_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_TRANSITION_TRIGGER_H_
