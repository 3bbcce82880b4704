/*
 * Defines the shadows, midtones and highlights record from its header's property table.
 */
#include "template/model/zuf_shadows_midtones_highlights_config.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFShadowsMidtonesHighlightsConfig, ZUFSerializable,
                  ZUF_SHADOWS_MIDTONES_HIGHLIGHTS_CONFIG_PROPERTIES)
