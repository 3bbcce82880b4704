/*
 * Defines ZUFColorGradingConfig as a record from its header's property list.
 */
#include "template/model/zuf_color_grading_config.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFColorGradingConfig, ZUFSerializable, ZUF_COLOR_GRADING_CONFIG_PROPERTIES)
