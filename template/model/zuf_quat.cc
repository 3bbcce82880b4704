/*
 * Defines ZUFQuat, the record that ZUFQuatMake fills.
 */
#include "template/model/zuf_quat.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFQuat, ZUFSerializable, ZUF_QUAT_PROPERTIES)
