/*
 * Defines ZUFTransitionTrigger's members from its one-entry list, over ZUFComponent.
 */
#include "template/model/zuf_transition_trigger.h"

ZUF_COMPONENT_DEFINE(ZUFTransitionTrigger, ZUFComponent, ZUF_TRANSITION_TRIGGER_PROPERTIES)
