/*
 * Defines the 2D avatar component from its header's property list.
 */
#include "template/model/zuf_avatar_2d.h"

ZUF_COMPONENT_DEFINE(ZUFAvatar2D, ZUFComponent, ZUF_AVATAR_2D_PROPERTIES)
