/*
 * Declares a component without properties; an entity either has it or does not.
 */
#ifndef TEMPLATE_MODEL_ZUF_PRELOAD_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_PRELOAD_COMPONENT_H_

// Marker: preload the entity.

#include "template/model/zuf_component.h"

class ZUFPreloadComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(JSONMODEL_NO_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_PRELOAD_COMPONENT_H_
