/*
 * Defines ZUFTips's members, a text and an image, over ZUFComponent.
 */
#include "template/model/zuf_tips.h"

ZUF_COMPONENT_DEFINE(ZUFTips, ZUFComponent, ZUF_TIPS_PROPERTIES)
