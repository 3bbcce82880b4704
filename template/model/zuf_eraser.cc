/*
 * Defines the eraser component from the list its class was declared with.
 */
#include "template/model/zuf_eraser.h"

ZUF_COMPONENT_DEFINE(ZUFEraser, ZUFComponent, ZUF_ERASER_PROPERTIES)
