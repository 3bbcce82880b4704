/*
 * Defines the ZUFVec4 record from its four float entries.
 */
#include "template/model/zuf_vec4.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFVec4, ZUFSerializable, ZUF_VEC4_PROPERTIES)
