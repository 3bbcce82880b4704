/*
 * Defines ZUFSubAssetComponent's members from the same list its class was declared with.
 */
#include "template/model/zuf_sub_asset_component.h"

ZUF_COMPONENT_DEFINE(ZUFSubAssetComponent, ZUFComponent, ZUF_SUB_ASSET_COMPONENT_PROPERTIES)
