/*
 * Defines ZUFCameraTransform as a record from its header's two-entry property list.
 */
#include "template/model/zuf_camera_transform.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFCameraTransform, ZUFSerializable, ZUF_CAMERA_TRANSFORM_PROPERTIES)
