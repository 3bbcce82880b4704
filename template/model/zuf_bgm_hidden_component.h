#ifndef TEMPLATE_MODEL_ZUF_BGM_HIDDEN_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_BGM_HIDDEN_COMPONENT_H_

// Hides the background music (hidden when new).

#include "template/model/zuf_component.h"

#define ZUF_BGM_HIDDEN_COMPONENT_PROPERTIES(P) P(bool, hidden, Hidden, true)

class ZUFBGMHiddenComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_BGM_HIDDEN_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_BGM_HIDDEN_COMPONENT_H_
