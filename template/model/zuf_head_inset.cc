/*
 * Defines the head-inset component's members and its type string, "HeadInset".
 */
#include "template/model/zuf_head_inset.h"

ZUF_COMPONENT_DEFINE(ZUFHeadInset, ZUFComponent, ZUF_HEAD_INSET_PROPERTIES)
