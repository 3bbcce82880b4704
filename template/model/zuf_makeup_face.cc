/*
 * Defines the face makeup members and their type string, "MakeupFace".
 */
#include "template/model/zuf_makeup_face.h"

ZUF_COMPONENT_DEFINE(ZUFMakeupFace, ZUFMakeupComponent, ZUF_MAKEUP_FACE_PROPERTIES)
