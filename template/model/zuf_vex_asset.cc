/*
 * Defines ZUFVEXAsset's members, including its two lists of nested records.
 */
#include "template/model/zuf_vex_asset.h"

ZUF_COMPONENT_DEFINE(ZUFVEXAsset, ZUFComponent, ZUF_VEX_ASSET_PROPERTIES)
