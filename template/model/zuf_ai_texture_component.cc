/*
 * Defines the component from the same property list its class declares.
 */
#include "template/model/zuf_ai_texture_component.h"

ZUF_COMPONENT_DEFINE(ZUFAITextureComponent, ZUFComponent, ZUF_AI_TEXTURE_COMPONENT_PROPERTIES)
