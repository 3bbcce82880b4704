/*
 * Defines ZUFBoundsTracker, including the entries borrowed from
 * ZUF_DEFAULT_BOUNDS_TRACKER_PROPERTIES.
 */
#include "template/model/zuf_bounds_tracker.h"

ZUF_COMPONENT_DEFINE(ZUFBoundsTracker, ZUFComponent, ZUF_BOUNDS_TRACKER_PROPERTIES)
