/*
 * Defines ZUFPersistentInfo from the width and height list.
 */
#include "template/model/zuf_persistent_info.h"

ZUF_COMPONENT_DEFINE(ZUFPersistentInfo, ZUFComponent, ZUF_PERSISTENT_INFO_PROPERTIES)
