/*
 * Declares a component that names an asset source and gathers the adjustments made to it: items to
 * replace, scale modes for single layers, and one scale mode and music id of its own.
 */
#ifndef TEMPLATE_MODEL_ZUF_VEX_ASSET_H_
#define TEMPLATE_MODEL_ZUF_VEX_ASSET_H_

// A VEX asset source with replacement items, per-layer scale modes, a scale mode
// and a music id.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "template/model/zuf_component.h"
#include "template/model/zuf_layer_scale_mode.h"
#include "template/model/zuf_replace_item.h"

// Both lists start empty and hold shared pointers, so copying a list shares its items. The
// scaleMode default is 2, whereas ZUFTransition's is 1.
#define ZUF_VEX_ASSET_PROPERTIES(P)                                                          \
    P(std::vector<std::shared_ptr<ZUFReplaceItem>>, replacement, Replacement, {})            \
    P(std::vector<std::shared_ptr<ZUFLayerScaleMode>>, layerScaleModes, LayerScaleModes, {}) \
    P(std::int64_t, scaleMode, ScaleMode, 2)                                                 \
    P(std::string, musicID, MusicID, "")                                                     \
    P(std::string, src, Src, "")

class ZUFVEXAsset : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_VEX_ASSET_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_VEX_ASSET_H_
