/*
 * Defines the iris makeup members over ZUFMakeupComponent; type string "MakeupIris".
 */
#include "template/model/zuf_makeup_iris.h"

ZUF_COMPONENT_DEFINE(ZUFMakeupIris, ZUFMakeupComponent, ZUF_MAKEUP_IRIS_PROPERTIES)
