/*
 * Defines the ZUFSnapshot component from its single-property table.
 */
#include "template/model/zuf_snapshot.h"

ZUF_COMPONENT_DEFINE(ZUFSnapshot, ZUFComponent, ZUF_SNAPSHOT_PROPERTIES)
