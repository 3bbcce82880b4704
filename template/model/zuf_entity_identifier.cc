/*
 * Expands the component definition macro over the same property list the class declares.
 */
#include "template/model/zuf_entity_identifier.h"

ZUF_COMPONENT_DEFINE(ZUFEntityIdentifier, ZUFComponent, ZUF_ENTITY_IDENTIFIER_PROPERTIES)
