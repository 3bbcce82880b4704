/*
 * Defines the eyebrow makeup members over ZUFMakeupComponent; type string "MakeupEyebrowV6".
 */
#include "template/model/zuf_makeup_eyebrow_v6.h"

ZUF_COMPONENT_DEFINE(ZUFMakeupEyebrowV6, ZUFMakeupComponent, ZUF_MAKEUP_EYEBROW_V6_PROPERTIES)
