/*
 * Defines ZUFCrazyFace as a component, adding its property list to ZUFComponent's.
 */
#include "template/model/zuf_crazy_face.h"

ZUF_COMPONENT_DEFINE(ZUFCrazyFace, ZUFComponent, ZUF_CRAZY_FACE_PROPERTIES)
