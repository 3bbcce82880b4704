/*
 * Defines the camera component from its header's property list.
 */
#include "template/model/zuf_camera.h"

ZUF_COMPONENT_DEFINE(ZUFCamera, ZUFComponent, ZUF_CAMERA_PROPERTIES)
