/*
 * Defines the lips makeup members directly over ZUFComponent; type string "MakeupLips".
 */
#include "template/model/zuf_makeup_lips.h"

ZUF_COMPONENT_DEFINE(ZUFMakeupLips, ZUFComponent, ZUF_MAKEUP_LIPS_PROPERTIES)
