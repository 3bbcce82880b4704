/*
 * Expands the segmentation property table into the definitions behind ZUFSegmentation.
 */
#include "template/model/zuf_segmentation.h"

ZUF_COMPONENT_DEFINE(ZUFSegmentation, ZUFComponent, ZUF_SEGMENTATION_PROPERTIES)
