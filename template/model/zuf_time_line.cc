/*
 * Defines the ZUFTimeLine record, including its nested ZUFTimeRange, from the property list.
 */
#include "template/model/zuf_time_line.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFTimeLine, ZUFSerializable, ZUF_TIME_LINE_PROPERTIES)
