/*
 * Defines the filter group component from its id and name rows.
 */
#include "template/model/zuf_filter_group.h"

ZUF_COMPONENT_DEFINE(ZUFFilterGroup, ZUFComponent, ZUF_FILTER_GROUP_PROPERTIES)
