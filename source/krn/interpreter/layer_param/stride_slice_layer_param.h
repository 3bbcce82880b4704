#ifndef KRN_INTERPRETER_LAYER_PARAM_STRIDE_SLICE_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_STRIDE_SLICE_LAYER_PARAM_H_

#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

// One entry per dimension, innermost dimension first (the text description
// lists them outermost first).
struct StrideSliceLayerParam : public LayerParam {
    std::vector<int> begins;
    // Exclusive.
    std::vector<int> ends;
    std::vector<int> strides;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "StrideSliceLayerParam"); }
};

// One entry per sliced axis, in the order of `axes`. The layer replaces
// `begins` or `ends` by the values of a constant second or third input.
struct StrideSliceV2LayerParam : public LayerParam {
    std::vector<int> begins;
    std::vector<int> ends;
    std::vector<int> axes;
    std::vector<int> strides;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "StrideSliceV2LayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_STRIDE_SLICE_LAYER_PARAM_H_
