#ifndef KRN_INTERPRETER_LAYER_PARAM_SOFTMAX_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_SOFTMAX_LAYER_PARAM_H_

#include <memory>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

// Normalises the values along `axis`.
struct SoftmaxLayerParam : public LayerParam {
    int axis = 1;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "SoftmaxLayerParam"); }
};

// The logarithm of the softmax along `axis`.
struct LogSoftmaxLayerParam : public LayerParam {
    int axis = 1;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "LogSoftmaxLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_SOFTMAX_LAYER_PARAM_H_
