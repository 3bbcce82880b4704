/*
 * Defines the eye makeup members over ZUFMakeupComponent; type string "MakeupEyeV6".
 */
#include "template/model/zuf_makeup_eye_v6.h"

ZUF_COMPONENT_DEFINE(ZUFMakeupEyeV6, ZUFMakeupComponent, ZUF_MAKEUP_EYE_V6_PROPERTIES)
