/*
 * Expands the record definition from the property list that the header declares.
 */
#include "template/model/zuf_default_bounds_tracker.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFDefaultBoundsTracker, ZUFSerializable, ZUF_DEFAULT_BOUNDS_TRACKER_PROPERTIES)
