/*
 * Defines ZUFClusterColor as a component, adding its property list to ZUFComponent's.
 */
#include "template/model/zuf_cluster_color.h"

ZUF_COMPONENT_DEFINE(ZUFClusterColor, ZUFComponent, ZUF_CLUSTER_COLOR_PROPERTIES)
