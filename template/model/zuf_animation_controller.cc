/*
 * Defines the controller from the property list in its header.
 */
#include "template/model/zuf_animation_controller.h"

ZUF_COMPONENT_DEFINE(ZUFAnimationController, ZUFComponent, ZUF_ANIMATION_CONTROLLER_PROPERTIES)
