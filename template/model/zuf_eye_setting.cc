/*
 * Defines the eye setting with the record macro, not the component one.
 */
#include "template/model/zuf_eye_setting.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFEyeSetting, ZUFSerializable, ZUF_EYE_SETTING_PROPERTIES)
