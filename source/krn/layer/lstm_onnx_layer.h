#ifndef KRN_LAYER_LSTM_ONNX_LAYER_H_
#define KRN_LAYER_LSTM_ONNX_LAYER_H_

#include "krn/layer/base_layer.h"

namespace krni {

// LSTM in the ONNX form over a (T, N, ...) sequence; the weights arrive as
// further inputs.
class LSTMONNXLayer : public BaseLayer {
public:
    LSTMONNXLayer();
    ~LSTMONNXLayer() override;

    // Output 0 gets (T, N, D x hidden_size), D 2 for a direction above 1, else
    // 1; outputs 1 and 2 (final hidden and cell state), those the node names,
    // get (D, N, hidden_size). 0x1000 "Error: param is nil" without an
    // LSTMONNXLayerParam; 0x1000 "LSTMONNXLayer <name>: ..." for an input of
    // fewer than two dims, a direction other than 0, 1 and 2, fewer than four
    // inputs, a hidden size below 1, or W, R, B or (with six inputs) the
    // initial states holding other counts than (D, 4 x hidden, I), (D, 4 x
    // hidden, hidden), (D, 8 x hidden) and (D, N, hidden), I the product of
    // X's dims from 2.
    Status InferOutputShape(bool ignore_error = false) override;
    // The sequence, the final hidden and the final cell state at most.
    bool WritesOutputs(size_t count) const override { return count <= 3; }
};

}  // namespace krni

#endif  // KRN_LAYER_LSTM_ONNX_LAYER_H_
