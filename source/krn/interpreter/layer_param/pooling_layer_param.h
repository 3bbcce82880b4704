#ifndef KRN_INTERPRETER_LAYER_PARAM_POOLING_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_POOLING_LAYER_PARAM_H_

#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

// 1-D, 2-D and 3-D pooling. Per-axis lists are innermost first (width, height,
// depth); `pads` holds a begin and an end pad per axis.
struct PoolingLayerParam : public LayerParam {
    // 0 max, anything else average.
    int pool_type = 0;
    // -1 explicit `pads`; 0 same-size output (ceil(input / stride)); 1 no
    // padding (ceil((input - kernel + 1) / stride)).
    int pad_type = -1;
    // With explicit pads: 1 rounds the output extent up, other values down.
    int ceil_mode = 1;
    std::vector<int> pads;
    // Effective extents; shape inference overwrites them in the layer's own
    // copy (0: the whole input extent of the axis, unless kernel_dim_indices
    // names another dim).
    std::vector<int> kernels;
    // Extents as the model declares them; what the writer writes.
    std::vector<int> kernels_declared;
    std::vector<int> strides;
    // Per axis -1, or the input dim whose extent becomes the kernel extent.
    std::vector<int> kernel_dim_indices;
    int is_adaptive = 0;
    // 1 when both declared 2-D extents are 0.
    int is_global = 0;
    // Output extents of adaptive pooling, width first.
    std::vector<int> adaptive_output_size;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "PoolingLayerParam"); }
};

struct RoiPoolingLayerParam : public LayerParam {
    int pool_type = 0;
    // Region coordinates to feature-map coordinates.
    float spatial_scale = 1.0f;
    // Width, height and, for 3-D regions, depth of the output.
    std::vector<int> pooled_dims;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "RoiPoolingLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_POOLING_LAYER_PARAM_H_
