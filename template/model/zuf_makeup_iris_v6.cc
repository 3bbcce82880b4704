/*
 * Defines the V6 iris members over ZUFMakeupComponent; type string "MakeupIrisV6".
 */
#include "template/model/zuf_makeup_iris_v6.h"

ZUF_COMPONENT_DEFINE(ZUFMakeupIrisV6, ZUFMakeupComponent, ZUF_MAKEUP_IRIS_V6_PROPERTIES)
