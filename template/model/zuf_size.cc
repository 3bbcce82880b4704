/*
 * Defines the ZUFSize record from its two-row property table.
 */
#include "template/model/zuf_size.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFSize, ZUFSerializable, ZUF_SIZE_PROPERTIES)
