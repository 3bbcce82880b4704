/*
 * Expands the component definition from the property list in its header.
 */
#include "template/model/zuf_dynamic_bone.h"

ZUF_COMPONENT_DEFINE(ZUFDynamicBone, ZUFComponent, ZUF_DYNAMIC_BONE_PROPERTIES)
