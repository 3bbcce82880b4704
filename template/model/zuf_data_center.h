#ifndef TEMPLATE_MODEL_ZUF_DATA_CENTER_H_
#define TEMPLATE_MODEL_ZUF_DATA_CENTER_H_

// Marker: the entity uses the data centre.

#include "template/model/zuf_component.h"

class ZUFDataCenter : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(JSONMODEL_NO_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_DATA_CENTER_H_
