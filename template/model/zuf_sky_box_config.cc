/*
 * Defines ZUFSkyBoxConfig as a record, unlike the ZUFSkyBox component.
 */
#include "template/model/zuf_sky_box_config.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFSkyBoxConfig, ZUFSerializable, ZUF_SKY_BOX_CONFIG_PROPERTIES)
