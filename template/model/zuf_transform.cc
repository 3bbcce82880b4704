/*
 * Defines ZUFTransform's members, including its nested position and size objects.
 */
#include "template/model/zuf_transform.h"

ZUF_COMPONENT_DEFINE(ZUFTransform, ZUFComponent, ZUF_TRANSFORM_PROPERTIES)
