/*
 * Defines the layer-mask component's members and its type string, "LayerSetComponent".
 */
#include "template/model/zuf_layer_set_component.h"

ZUF_COMPONENT_DEFINE(ZUFLayerSetComponent, ZUFComponent, ZUF_LAYER_SET_COMPONENT_PROPERTIES)
