#ifndef TEMPLATE_MODEL_ZUF_DEBUG_DRAW_3D_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_DEBUG_DRAW_3D_COMPONENT_H_

// 3D debug-draw marker: its presence on an entity is its whole content.

#include "template/model/zuf_component.h"

class ZUFDebugDraw3DComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(JSONMODEL_NO_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_DEBUG_DRAW_3D_COMPONENT_H_
