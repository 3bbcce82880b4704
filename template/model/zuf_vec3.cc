/*
 * Defines the ZUFVec3 record from its three float entries.
 */
#include "template/model/zuf_vec3.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFVec3, ZUFSerializable, ZUF_VEC3_PROPERTIES)
