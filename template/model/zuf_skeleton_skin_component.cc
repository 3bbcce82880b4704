/*
 * Defines a component with an empty property table of its own.
 */
#include "template/model/zuf_skeleton_skin_component.h"

ZUF_COMPONENT_DEFINE(ZUFSkeletonSkinComponent, ZUFComponent, JSONMODEL_NO_PROPERTIES)
