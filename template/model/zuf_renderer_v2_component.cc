/*
 * Defines ZUFRendererV2Component, the base class of ZUFMeshRendererComponent.
 */
#include "template/model/zuf_renderer_v2_component.h"

ZUF_COMPONENT_DEFINE(ZUFRendererV2Component, ZUFComponent, ZUF_RENDERER_V2_COMPONENT_PROPERTIES)
