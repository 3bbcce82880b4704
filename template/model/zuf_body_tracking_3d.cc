/*
 * Defines the 3D body follower from its header's property list.
 */
#include "template/model/zuf_body_tracking_3d.h"

ZUF_COMPONENT_DEFINE(ZUFBodyTracking3D, ZUFComponent, ZUF_BODY_TRACKING_3D_PROPERTIES)
