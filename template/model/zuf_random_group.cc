/*
 * Defines ZUFRandomGroup from its type, weights and selections.
 */
#include "template/model/zuf_random_group.h"

ZUF_COMPONENT_DEFINE(ZUFRandomGroup, ZUFComponent, ZUF_RANDOM_GROUP_PROPERTIES)
