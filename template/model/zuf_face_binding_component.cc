/*
 * Defines the face binding component from its number and offset rows.
 */
#include "template/model/zuf_face_binding_component.h"

ZUF_COMPONENT_DEFINE(ZUFFaceBindingComponent, ZUFComponent, ZUF_FACE_BINDING_COMPONENT_PROPERTIES)
