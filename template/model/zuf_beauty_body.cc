/*
 * Defines the body reshaping component from its header's property list.
 */
#include "template/model/zuf_beauty_body.h"

ZUF_COMPONENT_DEFINE(ZUFBeautyBody, ZUFComponent, ZUF_BEAUTY_BODY_PROPERTIES)
