/*
 * Defines ZUFPostEffect from its single string property.
 */
#include "template/model/zuf_post_effect.h"

ZUF_COMPONENT_DEFINE(ZUFPostEffect, ZUFComponent, ZUF_POST_EFFECT_PROPERTIES)
