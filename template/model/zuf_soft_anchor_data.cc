/*
 * Defines the ZUFSoftAnchorData record from its header's property table.
 */
#include "template/model/zuf_soft_anchor_data.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFSoftAnchorData, ZUFSerializable, ZUF_SOFT_ANCHOR_DATA_PROPERTIES)
