/*
 * Defines a component without properties; header and source both pass JSONMODEL_NO_PROPERTIES.
 */
#include "template/model/zuf_face_3d_tracking.h"

ZUF_COMPONENT_DEFINE(ZUFFace3DTracking, ZUFComponent, JSONMODEL_NO_PROPERTIES)
