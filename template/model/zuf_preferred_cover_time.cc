/*
 * Defines ZUFPreferredCoverTime from its single integer property.
 */
#include "template/model/zuf_preferred_cover_time.h"

ZUF_COMPONENT_DEFINE(ZUFPreferredCoverTime, ZUFComponent, ZUF_PREFERRED_COVER_TIME_PROPERTIES)
