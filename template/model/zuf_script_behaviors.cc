/*
 * Defines ZUFScriptBehaviors from the same one-row table its header declares with.
 */
#include "template/model/zuf_script_behaviors.h"

ZUF_COMPONENT_DEFINE(ZUFScriptBehaviors, ZUFComponent, ZUF_SCRIPT_BEHAVIORS_PROPERTIES)
