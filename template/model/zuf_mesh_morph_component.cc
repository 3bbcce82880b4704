/*
 * Defines the mesh-morph component's members and its type string, "MeshMorphComponent".
 */
#include "template/model/zuf_mesh_morph_component.h"

ZUF_COMPONENT_DEFINE(ZUFMeshMorphComponent, ZUFComponent, ZUF_MESH_MORPH_COMPONENT_PROPERTIES)
