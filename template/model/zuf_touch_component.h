#ifndef TEMPLATE_MODEL_ZUF_TOUCH_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_TOUCH_COMPONENT_H_

// Whether an entity reacts to touch. Its own `enable` is separate from the
// `enabled` every component has.

#include "template/model/zuf_component.h"

#define ZUF_TOUCH_COMPONENT_PROPERTIES(P) P(bool, enable, Enable, false)

class ZUFTouchComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_TOUCH_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_TOUCH_COMPONENT_H_
