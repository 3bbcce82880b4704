/*
 * Defines ZUFPinchFace, whose point lists hold ZUFPointItem records.
 */
#include "template/model/zuf_pinch_face.h"

ZUF_COMPONENT_DEFINE(ZUFPinchFace, ZUFComponent, ZUF_PINCH_FACE_PROPERTIES)
