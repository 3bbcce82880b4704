/*
 * Defines a property-free marker whose type string is "LandmarkTrackingComponent".
 */
#include "template/model/zuf_landmark_tracking_component.h"

ZUF_COMPONENT_DEFINE(ZUFLandmarkTrackingComponent, ZUFComponent, JSONMODEL_NO_PROPERTIES)
