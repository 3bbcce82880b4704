/*
 * Defines the component with an empty property list: it adds no fields.
 */
#include "template/model/zuf_ai_data_center.h"

ZUF_COMPONENT_DEFINE(ZUFAIDataCenter, ZUFComponent, JSONMODEL_NO_PROPERTIES)
