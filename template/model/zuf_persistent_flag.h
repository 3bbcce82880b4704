/*
 * Declares a component with no properties, so its presence alone carries the meaning.
 */
#ifndef TEMPLATE_MODEL_ZUF_PERSISTENT_FLAG_H_
#define TEMPLATE_MODEL_ZUF_PERSISTENT_FLAG_H_

// Marker: the entity persists.

#include "template/model/zuf_component.h"

class ZUFPersistentFlag : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(JSONMODEL_NO_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_PERSISTENT_FLAG_H_
