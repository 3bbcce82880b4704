/*
 * Defines the grid mesh component from its count and vector rows.
 */
#include "template/model/zuf_grid_mesh_3d_component.h"

ZUF_COMPONENT_DEFINE(ZUFGridMesh3DComponent, ZUFComponent, ZUF_GRID_MESH_3D_COMPONENT_PROPERTIES)
