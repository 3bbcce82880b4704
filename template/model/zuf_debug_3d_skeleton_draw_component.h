#ifndef TEMPLATE_MODEL_ZUF_DEBUG_3D_SKELETON_DRAW_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_DEBUG_3D_SKELETON_DRAW_COMPONENT_H_

// Skeleton visibility switch. A record despite its name: no "type", and its
// setters only store.

#include "template/model/zuf_serializable.h"

#define ZUF_DEBUG_3D_SKELETON_DRAW_COMPONENT_PROPERTIES(P) P(bool, skeletonVisible, SkeletonVisible, false)

class ZUFDebug3dSkeletonDrawComponent : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_DEBUG_3D_SKELETON_DRAW_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_DEBUG_3D_SKELETON_DRAW_COMPONENT_H_
