/*
 * Defines ZUFAssetInfo from the same list its header declares it with.
 */
#include "template/model/zuf_asset_info.h"

ZUF_COMPONENT_DEFINE(ZUFAssetInfo, ZUFComponent, ZUF_ASSET_INFO_PROPERTIES)
