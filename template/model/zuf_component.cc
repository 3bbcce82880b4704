/*
 * Defines ZUFComponent, the layer between ZUFComponentBase and the concrete components.
 */
#include "template/model/zuf_component.h"

ZUF_COMPONENT_DEFINE(ZUFComponent, ZUFComponentBase, ZUF_COMPONENT_PROPERTIES)
