/*
 * Defines the V7 face makeup members; type string "MakeupFaceV7".
 */
#include "template/model/zuf_makeup_face_v7.h"

ZUF_COMPONENT_DEFINE(ZUFMakeupFaceV7, ZUFMakeupComponent, ZUF_MAKEUP_FACE_V7_PROPERTIES)
