/*
 * Defines ZUFUE4ComponentV2's members; it derives from ZUFComponent, not from ZUFUE4Component.
 */
#include "template/model/zuf_ue4_component_v2.h"

ZUF_COMPONENT_DEFINE(ZUFUE4ComponentV2, ZUFComponent, ZUF_UE4_COMPONENT_V2_PROPERTIES)
