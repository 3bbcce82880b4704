/*
 * Defines the tracking base's own members from its ten-entry property list.
 */
#include "template/model/zuf_tracking_component.h"

ZUF_COMPONENT_DEFINE(ZUFTrackingComponent, ZUFComponent, ZUF_TRACKING_COMPONENT_PROPERTIES)
