/*
 * Defines the slope, offset and power record from its property table.
 */
#include "template/model/zuf_slope_offset_power_confing.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFSlopeOffsetPowerConfing, ZUFSerializable, ZUF_SLOPE_OFFSET_POWER_CONFING_PROPERTIES)
