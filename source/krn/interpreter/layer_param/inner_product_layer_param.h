#ifndef KRN_INTERPRETER_LAYER_PARAM_INNER_PRODUCT_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_INNER_PRODUCT_LAYER_PARAM_H_

#include <memory>

#include "krn/interpreter/layer_param/layer_param.h"
#include "krn/interpreter/layer_param/layer_resource.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

struct InnerProductLayerParam : public LayerParam {
    int num_output = 0;
    int has_bias = 0;
    // Third token of the layer line: carried and written back, used by no layer.
    int reserved_flag = 0;
    // Number of leading input dims kept in the output.
    int axis = 0;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "InnerProductLayerParam"); }
};

// Meanings as in ConvLayerResource.
struct InnerProductLayerResource : public LayerResource {
    RawBuffer weight_handle;
    RawBuffer bias_handle;
    RawBuffer scale_handle;
    RawBuffer zero_point_handle;
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_INNER_PRODUCT_LAYER_PARAM_H_
