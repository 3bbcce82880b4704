/*
 * Defines ZUFPreloadComponent with an empty property list.
 */
#include "template/model/zuf_preload_component.h"

ZUF_COMPONENT_DEFINE(ZUFPreloadComponent, ZUFComponent, JSONMODEL_NO_PROPERTIES)
