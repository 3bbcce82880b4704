/*
 * Defines ZUFPinToMeshComponent from its list of four integer properties.
 */
#include "template/model/zuf_pin_to_mesh_component.h"

ZUF_COMPONENT_DEFINE(ZUFPinToMeshComponent, ZUFComponent, ZUF_PIN_TO_MESH_COMPONENT_PROPERTIES)
