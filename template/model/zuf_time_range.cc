/*
 * Defines the ZUFTimeRange record that ZUFTimeLine holds as its range.
 */
#include "template/model/zuf_time_range.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFTimeRange, ZUFSerializable, ZUF_TIME_RANGE_PROPERTIES)
