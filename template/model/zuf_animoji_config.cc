/*
 * Expands the avatar name-pair list into definitions on the ZUFSerializable base.
 */
#include "template/model/zuf_animoji_config.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFAnimojiConfig, ZUFSerializable, ZUF_ANIMOJI_CONFIG_PROPERTIES)
