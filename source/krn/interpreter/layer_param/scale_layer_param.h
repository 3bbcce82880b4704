#ifndef KRN_INTERPRETER_LAYER_PARAM_SCALE_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_SCALE_LAYER_PARAM_H_

#include <memory>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

// Per-channel scale (and bias); its weights are a BatchNormLayerResource.
struct ScaleLayerParam : public LayerParam {
    // As the model gives them: carried and written back, consulted by no layer.
    int axis = 1;
    int num_axes = 1;
    // Non-zero when a bias array follows the scales.
    int bias_term = 0;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "ScaleLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_SCALE_LAYER_PARAM_H_
