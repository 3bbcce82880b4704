/*
 * Defines ZUFText's members; the define macro arrives through the component header.
 */
#include "template/model/zuf_text.h"

ZUF_COMPONENT_DEFINE(ZUFText, ZUFComponent, ZUF_TEXT_PROPERTIES)
