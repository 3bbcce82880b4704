#ifndef TEMPLATE_MODEL_ZUF_RW_RENDER_ITEMS_H_
#define TEMPLATE_MODEL_ZUF_RW_RENDER_ITEMS_H_

// Render-items marker: its presence on an entity is its whole content.

#include "template/model/zuf_component.h"

class ZUFRWRenderItems : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(JSONMODEL_NO_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_RW_RENDER_ITEMS_H_
