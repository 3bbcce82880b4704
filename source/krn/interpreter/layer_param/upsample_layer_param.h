#ifndef KRN_INTERPRETER_LAYER_PARAM_UPSAMPLE_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_UPSAMPLE_LAYER_PARAM_H_

#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

struct UpsampleLayerParam : public LayerParam {
    // 1 nearest, 2 bilinear, 3 cubic.
    int mode = 0;
    // Non-zero: corner pixels of input and output are aligned.
    int align_corners = 0;
    // Width scale, height scale.
    std::vector<float> scales;
    // Output width, height; used instead of `scales` when not empty.
    std::vector<int> sizes;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "UpsampleLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_UPSAMPLE_LAYER_PARAM_H_
