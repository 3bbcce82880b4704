/*
 * Defines ZUFUserMaterial's members, including the enum property converted to a name.
 */
#include "template/model/zuf_user_material.h"

ZUF_COMPONENT_DEFINE(ZUFUserMaterial, ZUFComponent, ZUF_USER_MATERIAL_PROPERTIES)
