/*
 * Defines ZUFScreenTransform on top of ZUFBasicTransform, not directly on ZUFComponent.
 */
#include "template/model/zuf_screen_transform.h"

ZUF_COMPONENT_DEFINE(ZUFScreenTransform, ZUFBasicTransform, ZUF_SCREEN_TRANSFORM_PROPERTIES)
