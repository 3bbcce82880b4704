/*
 * Defines ZUFCurvesConfig as a record from its three-vector property list.
 */
#include "template/model/zuf_curves_config.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFCurvesConfig, ZUFSerializable, ZUF_CURVES_CONFIG_PROPERTIES)
