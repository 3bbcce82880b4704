/*
 * Defines the brush record's members, with ZUFSerializable's class info as base.
 */
#include "template/model/zuf_liquefaction_param.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFLiquefactionParam, ZUFSerializable, ZUF_LIQUEFACTION_PARAM_PROPERTIES)
