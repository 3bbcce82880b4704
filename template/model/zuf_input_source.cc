/*
 * Defines a component without properties, told apart by type string "InputSource".
 */
#include "template/model/zuf_input_source.h"

ZUF_COMPONENT_DEFINE(ZUFInputSource, ZUFComponent, JSONMODEL_NO_PROPERTIES)
