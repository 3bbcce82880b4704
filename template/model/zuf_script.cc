/*
 * Defines the members of ZUFScript from the property table its class declares.
 */
#include "template/model/zuf_script.h"

ZUF_COMPONENT_DEFINE(ZUFScript, ZUFComponent, ZUF_SCRIPT_PROPERTIES)
