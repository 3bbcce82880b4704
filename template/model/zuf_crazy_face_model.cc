/*
 * Defines ZUFCrazyFaceModel as a record from its header's property list.
 */
#include "template/model/zuf_crazy_face_model.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFCrazyFaceModel, ZUFSerializable, ZUF_CRAZY_FACE_MODEL_PROPERTIES)
