/*
 * Defines the hand-tracking members over ZUFTrackingComponent; the type string is "HandTracking".
 */
#include "template/model/zuf_hand_tracking.h"

ZUF_COMPONENT_DEFINE(ZUFHandTracking, ZUFTrackingComponent, ZUF_HAND_TRACKING_PROPERTIES)
