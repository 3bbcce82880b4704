/*
 * Defines the ZUFSnapOneShot component from its header's property table.
 */
#include "template/model/zuf_snap_one_shot.h"

ZUF_COMPONENT_DEFINE(ZUFSnapOneShot, ZUFComponent, ZUF_SNAP_ONE_SHOT_PROPERTIES)
