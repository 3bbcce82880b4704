#ifndef KRN_INTERPRETER_LAYER_PARAM_PIXEL_SHUFFLE_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_PIXEL_SHUFFLE_LAYER_PARAM_H_

#include <memory>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

// [N, C, H, W] -> [N, C / (f*f), H*f, W*f].
struct PixelShuffleLayerParam : public LayerParam {
    int upscale_factor = 0;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "PixelShuffleLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_PIXEL_SHUFFLE_LAYER_PARAM_H_
