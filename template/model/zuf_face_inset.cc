/*
 * Defines the face inset component from the list in its header.
 */
#include "template/model/zuf_face_inset.h"

ZUF_COMPONENT_DEFINE(ZUFFaceInset, ZUFComponent, ZUF_FACE_INSET_PROPERTIES)
