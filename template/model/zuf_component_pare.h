#ifndef TEMPLATE_MODEL_ZUF_COMPONENT_PARE_H_
#define TEMPLATE_MODEL_ZUF_COMPONENT_PARE_H_

// A component with nothing of its own beyond ZUFComponent.

#include "template/model/zuf_component.h"

class ZUFComponentPare : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(JSONMODEL_NO_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_COMPONENT_PARE_H_
