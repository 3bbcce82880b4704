/*
 * Defines the lookup-table filter's members and its type string, "LUTFilter".
 */
#include "template/model/zuf_lut_filter.h"

ZUF_COMPONENT_DEFINE(ZUFLUTFilter, ZUFComponent, ZUF_LUT_FILTER_PROPERTIES)
