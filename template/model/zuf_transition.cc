/*
 * Defines ZUFTransition's members from the list shared with its class declaration.
 */
#include "template/model/zuf_transition.h"

ZUF_COMPONENT_DEFINE(ZUFTransition, ZUFComponent, ZUF_TRANSITION_PROPERTIES)
