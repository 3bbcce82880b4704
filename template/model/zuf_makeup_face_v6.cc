/*
 * Expands ZUFMakeupFace's property list again, under type string "MakeupFaceV6".
 */
#include "template/model/zuf_makeup_face_v6.h"

ZUF_COMPONENT_DEFINE(ZUFMakeupFaceV6, ZUFMakeupComponent, ZUF_MAKEUP_FACE_PROPERTIES)
