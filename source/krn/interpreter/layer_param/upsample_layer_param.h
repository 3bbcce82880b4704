#ifndef KRN_INTERPRETER_LAYER_PARAM_UPSAMPLE_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_UPSAMPLE_LAYER_PARAM_H_

#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

struct UpsampleLayerParam : public LayerParam {
    // 1 nearest, 2 bilinear, 3 cubic.
    int mode = 0;
    // Non-zero: corner pixels of input and output are aligned; -1 with
    // scales: aligned where either scale is below 1 (AlignsCorners).
    int align_corners = 0;
    // Width scale, height scale.
    std::vector<float> scales;
    // Output width, height; used instead of `scales` when not empty.
    std::vector<int> sizes;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "UpsampleLayerParam"); }
};

// Whether the record's resize aligns the corner pixels at its current scales,
// which a reshape may change (scales folded from the dims): read by every
// acc at each reshape or forward, never written back into the record.
inline bool AlignsCorners(const UpsampleLayerParam& param) {
    const std::vector<float>& scales = param.scales;
    if (param.align_corners < 0 && param.sizes.empty() && scales.size() >= 2) {
        return scales[scales.size() - 1] < 1.0f || scales[scales.size() - 2] < 1.0f;
    }
    return param.align_corners != 0;
}

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_UPSAMPLE_LAYER_PARAM_H_
