#ifndef KRN_INTERPRETER_LAYER_PARAM_LSTM_ONNX_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_LSTM_ONNX_LAYER_PARAM_H_

#include <memory>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

// The ONNX form of LSTM; weights arrive as layer inputs.
struct LSTMONNXLayerParam : public LayerParam {
    float clip_threshold = 0.0f;
    int hidden_size = 0;
    // 0 forward, 1 reverse, 2 bidirectional.
    int direction = 0;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "LSTMONNXLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_LSTM_ONNX_LAYER_PARAM_H_
