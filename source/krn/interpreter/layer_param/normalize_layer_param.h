#ifndef KRN_INTERPRETER_LAYER_PARAM_NORMALIZE_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_NORMALIZE_LAYER_PARAM_H_

#include <memory>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

// L-p normalisation along one dim.
struct NormalizeLayerParam : public LayerParam {
    // Keeps the norm away from zero.
    float epsilon = 1e-12f;
    int axis = 1;
    // Order of the norm.
    int p = 2;
    // Non-zero: one norm over all spatial positions of a sample.
    int across_spatial = 0;
    // Non-zero: one scale shared by all channels.
    int channel_shared = 1;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "NormalizeLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_NORMALIZE_LAYER_PARAM_H_
