/*
 * Defines the ZUFSource record from its path and weight table.
 */
#include "template/model/zuf_source.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFSource, ZUFSerializable, ZUF_SOURCE_PROPERTIES)
