#ifndef TEMPLATE_MODEL_ZUF_INPUT_SOURCE_H_
#define TEMPLATE_MODEL_ZUF_INPUT_SOURCE_H_

// Marker: the entity is an input source.

#include "template/model/zuf_component.h"

class ZUFInputSource : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(JSONMODEL_NO_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_INPUT_SOURCE_H_
