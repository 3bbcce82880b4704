/*
 * Defines the ZUFSubMeshConfig record; ZUF_RECORD_DEFINE needs zuf_macros.h included here.
 */
#include "template/model/zuf_sub_mesh_config.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFSubMeshConfig, ZUFSerializable, ZUF_SUB_MESH_CONFIG_PROPERTIES)
