/*
 * Defines ZUFCustomGraph as a component, adding its property list to ZUFComponent's.
 */
#include "template/model/zuf_custom_graph.h"

ZUF_COMPONENT_DEFINE(ZUFCustomGraph, ZUFComponent, ZUF_CUSTOM_GRAPH_PROPERTIES)
