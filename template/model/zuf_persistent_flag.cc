/*
 * Defines ZUFPersistentFlag, a component without properties of its own.
 */
#include "template/model/zuf_persistent_flag.h"

ZUF_COMPONENT_DEFINE(ZUFPersistentFlag, ZUFComponent, JSONMODEL_NO_PROPERTIES)
