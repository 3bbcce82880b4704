/*
 * Defines ZUFTimeOffset's members from the list that also declares them.
 */
#include "template/model/zuf_time_offset.h"

ZUF_COMPONENT_DEFINE(ZUFTimeOffset, ZUFComponent, ZUF_TIME_OFFSET_PROPERTIES)
