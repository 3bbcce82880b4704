/*
 * Defines the ZUFVec2 record from its two float entries.
 */
#include "template/model/zuf_vec2.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFVec2, ZUFSerializable, ZUF_VEC2_PROPERTIES)
