#ifndef TEMPLATE_MODEL_ZUF_AI_DATA_CENTER_H_
#define TEMPLATE_MODEL_ZUF_AI_DATA_CENTER_H_

// Marker: the entity uses the AI data centre.

#include "template/model/zuf_component.h"

class ZUFAIDataCenter : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(JSONMODEL_NO_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_AI_DATA_CENTER_H_
