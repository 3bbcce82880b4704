/*
 * Defines body tracking on the ZUFTrackingComponent base, not directly on ZUFComponent.
 */
#include "template/model/zuf_body_tracking.h"

ZUF_COMPONENT_DEFINE(ZUFBodyTracking, ZUFTrackingComponent, ZUF_BODY_TRACKING_PROPERTIES)
