/*
 * Defines the extra setting component from the list in its header.
 */
#include "template/model/zuf_extra_setting.h"

ZUF_COMPONENT_DEFINE(ZUFExtraSetting, ZUFComponent, ZUF_EXTRA_SETTING_PROPERTIES)
