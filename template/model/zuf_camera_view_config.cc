/*
 * Defines ZUFCameraViewConfig as a record from its header's property list.
 */
#include "template/model/zuf_camera_view_config.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFCameraViewConfig, ZUFSerializable, ZUF_CAMERA_VIEW_CONFIG_PROPERTIES)
