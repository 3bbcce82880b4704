#ifndef KRN_INTERPRETER_LAYER_PARAM_PAD_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_PAD_LAYER_PARAM_H_

#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

// Shared by Pad and PadV2, whose `pads` layouts differ:
// Pad: [w_begin, w_end, h_begin, h_end, c_begin, c_end];
// PadV2: the begin amounts of dims 0..n-1, then their end amounts.
struct PadLayerParam : public LayerParam {
    std::vector<int> pads;
    // 0 constant, 1 reflect, 2 edge (Pad only).
    int pad_type = 0;
    // Fill value of constant padding.
    float value = 0.0f;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "PadLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_PAD_LAYER_PARAM_H_
