/*
 * Defines the face tracking component; the base named must match the header's.
 */
#include "template/model/zuf_face_tracking.h"

ZUF_COMPONENT_DEFINE(ZUFFaceTracking, ZUFTrackingComponent, ZUF_FACE_TRACKING_PROPERTIES)
