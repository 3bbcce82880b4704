/*
 * Defines the image component's members and its type string, "Image".
 */
#include "template/model/zuf_image.h"

ZUF_COMPONENT_DEFINE(ZUFImage, ZUFComponent, ZUF_IMAGE_PROPERTIES)
