/*
 * Defines the background music switch component from its header's list.
 */
#include "template/model/zuf_bgm_hidden_component.h"

ZUF_COMPONENT_DEFINE(ZUFBGMHiddenComponent, ZUFComponent, ZUF_BGM_HIDDEN_COMPONENT_PROPERTIES)
