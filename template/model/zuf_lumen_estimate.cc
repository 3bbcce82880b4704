/*
 * Defines the estimated-light record's members on top of ZUFSerializable's class info.
 */
#include "template/model/zuf_lumen_estimate.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFLumenEstimate, ZUFSerializable, ZUF_LUMEN_ESTIMATE_PROPERTIES)
