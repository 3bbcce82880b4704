/*
 * Defines the ZUFSkyBox component from its header's property table.
 */
#include "template/model/zuf_sky_box.h"

ZUF_COMPONENT_DEFINE(ZUFSkyBox, ZUFComponent, ZUF_SKY_BOX_PROPERTIES)
