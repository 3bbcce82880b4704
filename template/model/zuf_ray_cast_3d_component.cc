/*
 * Defines ZUFRayCast3dComponent with the record macro, not the component one.
 */
#include "template/model/zuf_ray_cast_3d_component.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFRayCast3dComponent, ZUFSerializable, JSONMODEL_NO_PROPERTIES)
