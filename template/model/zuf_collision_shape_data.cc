/*
 * Defines ZUFCollisionShapeData as a record from its header's property list.
 */
#include "template/model/zuf_collision_shape_data.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFCollisionShapeData, ZUFSerializable, ZUF_COLLISION_SHAPE_DATA_PROPERTIES)
