#ifndef KRN_INTERPRETER_LAYER_PARAM_INSTANCE_NORM_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_INSTANCE_NORM_LAYER_PARAM_H_

#include <memory>

#include "krn/interpreter/layer_param/batch_norm_layer_param.h"
#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

struct InstanceNormLayerParam : public LayerParam {
    int channels = 0;
    // Added to the variance.
    float eps = 1e-5f;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "InstanceNormLayerParam"); }
};

// One float scale and one float bias per channel.
struct InstanceNormLayerResource : public BatchNormLayerResource {};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_INSTANCE_NORM_LAYER_PARAM_H_
