/*
 * Defines the V6 lips members over ZUFComponent; type string "MakeupLipsV6".
 */
#include "template/model/zuf_makeup_lips_v6.h"

ZUF_COMPONENT_DEFINE(ZUFMakeupLipsV6, ZUFComponent, ZUF_MAKEUP_LIPS_V6_PROPERTIES)
