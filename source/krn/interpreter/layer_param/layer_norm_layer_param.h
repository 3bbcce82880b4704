#ifndef KRN_INTERPRETER_LAYER_PARAM_LAYER_NORM_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_LAYER_NORM_LAYER_PARAM_H_

#include <memory>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

struct LayerNormLayerParam : public LayerParam {
    // Number of trailing dims each sample is normalised over.
    int reduce_dims_size = 0;
    // Added to the variance.
    float eps = 1e-5f;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "LayerNormLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_LAYER_NORM_LAYER_PARAM_H_
