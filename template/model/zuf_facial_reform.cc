/*
 * Defines the facial reform component, including the rows borrowed from ZUFPinchFace.
 */
#include "template/model/zuf_facial_reform.h"

ZUF_COMPONENT_DEFINE(ZUFFacialReform, ZUFComponent, ZUF_FACIAL_REFORM_PROPERTIES)
