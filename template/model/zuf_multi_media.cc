/*
 * Defines the members of ZUFMultiMedia from the header's property list.
 */
#include "template/model/zuf_multi_media.h"

ZUF_COMPONENT_DEFINE(ZUFMultiMedia, ZUFComponent, ZUF_MULTI_MEDIA_PROPERTIES)
