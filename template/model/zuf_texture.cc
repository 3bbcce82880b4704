/*
 * Defines ZUFTexture's members from its one-entry property list, over ZUFComponent.
 */
#include "template/model/zuf_texture.h"

ZUF_COMPONENT_DEFINE(ZUFTexture, ZUFComponent, ZUF_TEXTURE_PROPERTIES)
