/*
 * Turns the header's property list into ZUFStylized's member definitions, based on ZUFComponent.
 */
#include "template/model/zuf_stylized.h"

ZUF_COMPONENT_DEFINE(ZUFStylized, ZUFComponent, ZUF_STYLIZED_PROPERTIES)
