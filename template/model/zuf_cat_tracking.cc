/*
 * Defines ZUFCatTracking with an empty list, so its settings come from ZUFTrackingComponent.
 */
#include "template/model/zuf_cat_tracking.h"

ZUF_COMPONENT_DEFINE(ZUFCatTracking, ZUFTrackingComponent, JSONMODEL_NO_PROPERTIES)
