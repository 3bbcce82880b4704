#ifndef KRN_INTERPRETER_LAYER_PARAM_ROI_ALIGN_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_ROI_ALIGN_LAYER_PARAM_H_

#include <memory>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

// Region-of-interest alignment: output dims are [regions, channels,
// output_height, output_width].
struct RoiAlignLayerParam : public LayerParam {
    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "RoiAlignLayerParam"); }

    // 1 averages the samples of a bin; any other value takes their maximum.
    int mode = 1;
    int output_height = 0;
    int output_width = 0;
    // Samples per bin side; below 1 the count follows the bin size.
    int sampling_ratio = 0;
    // From region coordinates to feature-map coordinates.
    float spatial_scale = 0.0f;
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_ROI_ALIGN_LAYER_PARAM_H_
