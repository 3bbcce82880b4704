/*
 * Defines the ZUFWhiteBalanceConfig record from its two float entries, over ZUFSerializable.
 */
#include "template/model/zuf_white_balance_config.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFWhiteBalanceConfig, ZUFSerializable, ZUF_WHITE_BALANCE_CONFIG_PROPERTIES)
