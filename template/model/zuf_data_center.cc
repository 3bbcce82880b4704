/*
 * Defines ZUFDataCenter with an empty list on top of ZUFComponent.
 */
#include "template/model/zuf_data_center.h"

ZUF_COMPONENT_DEFINE(ZUFDataCenter, ZUFComponent, JSONMODEL_NO_PROPERTIES)
