/*
 * Defines ZUFComponentPare with an empty list on top of ZUFComponent.
 */
#include "template/model/zuf_component_pare.h"

ZUF_COMPONENT_DEFINE(ZUFComponentPare, ZUFComponent, JSONMODEL_NO_PROPERTIES)
