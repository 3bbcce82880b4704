/*
 * Defines ZUFRhythmSource, which adds no properties to ZUFComponent.
 */
#include "template/model/zuf_rhythm_source.h"

ZUF_COMPONENT_DEFINE(ZUFRhythmSource, ZUFComponent, JSONMODEL_NO_PROPERTIES)
