/*
 * Defines the ZUFUE4FaceTrackConfig record from its actor and person index entries.
 */
#include "template/model/zuf_ue4_face_track_config.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFUE4FaceTrackConfig, ZUFSerializable, ZUF_UE4_FACE_TRACK_CONFIG_PROPERTIES)
