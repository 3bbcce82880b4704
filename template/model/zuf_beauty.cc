/*
 * Defines ZUFBeauty by expanding its header's list a second time.
 */
#include "template/model/zuf_beauty.h"

ZUF_COMPONENT_DEFINE(ZUFBeauty, ZUFComponent, ZUF_BEAUTY_PROPERTIES)
