/*
 * Defines the ZUFSlamPlane component from its single-property table.
 */
#include "template/model/zuf_slam_plane.h"

ZUF_COMPONENT_DEFINE(ZUFSlamPlane, ZUFComponent, ZUF_SLAM_PLANE_PROPERTIES)
