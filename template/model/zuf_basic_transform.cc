/*
 * Defines the 3D transform component from its header's property list.
 */
#include "template/model/zuf_basic_transform.h"

ZUF_COMPONENT_DEFINE(ZUFBasicTransform, ZUFComponent, ZUF_BASIC_TRANSFORM_PROPERTIES)
