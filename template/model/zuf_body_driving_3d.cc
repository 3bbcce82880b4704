/*
 * Defines the 3D body driving component from its header's list.
 */
#include "template/model/zuf_body_driving_3d.h"

ZUF_COMPONENT_DEFINE(ZUFBodyDriving3D, ZUFComponent, ZUF_BODY_DRIVING_3D_PROPERTIES)
