/*
 * Defines the bone collider record from its header's property list.
 */
#include "template/model/zuf_bone_collision_obj.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFBoneCollisionObj, ZUFSerializable, ZUF_BONE_COLLISION_OBJ_PROPERTIES)
