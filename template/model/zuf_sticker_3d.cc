/*
 * Defines the ZUFSticker3D component, including its two renamed JSON keys.
 */
#include "template/model/zuf_sticker_3d.h"

ZUF_COMPONENT_DEFINE(ZUFSticker3D, ZUFComponent, ZUF_STICKER_3D_PROPERTIES)
