/*
 * Defines ZUFUE4Component's members from the property list in its header.
 */
#include "template/model/zuf_ue4_component.h"

ZUF_COMPONENT_DEFINE(ZUFUE4Component, ZUFComponent, ZUF_UE4_COMPONENT_PROPERTIES)
