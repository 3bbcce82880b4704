#ifndef TEMPLATE_MODEL_ZUF_SKELETON_SKIN_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_SKELETON_SKIN_COMPONENT_H_

// Skeleton-skin marker: its presence on an entity is its whole content.

#include "template/model/zuf_component.h"

class ZUFSkeletonSkinComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(JSONMODEL_NO_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_SKELETON_SKIN_COMPONENT_H_
