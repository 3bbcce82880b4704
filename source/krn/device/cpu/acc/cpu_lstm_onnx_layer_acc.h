#ifndef KRN_DEVICE_CPU_ACC_CPU_LSTM_ONNX_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_LSTM_ONNX_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/cpu_layer_acc.h"

namespace krni {

// The ONNX LSTM on float data: forward, reverse or both directions over X (T,
// B, I...), with W (D, 4H, I), R (D, 4H, H) and B (D, 8H) as inputs 1-3 (gate
// blocks input, output, forget, cell) and optional initial states h and c (D,
// B, H) as inputs 4 and 5. Outputs Y (T, B, D x H), and those of Y_h and Y_c
// (D, B, H) the node names; the state runs in them (in scratch for one not
// named). No clipping, peepholes or sequence lengths.
class CpuLSTMONNXLayerAcc : public CpuLayerAcc {
public:
    ~CpuLSTMONNXLayerAcc() override;

    // Outside constant folding, refuses a blob of a type Forward does not
    // read (below) when the instance is made: 0x1000 "CPU LSTMONNX: layer
    // <name> reads blob <blob> holding <type>, which the CPU device does not";
    // then makes float copies of W, R and B stored as half. 0x1000 "Error:
    // param is nil" without an LSTMONNXLayerParam.
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // 0x3000 "LSTM has invalid inputs" with fewer than four inputs or no
    // output; 0x1000 "Error: param is nil"; 0x1000 "LSTMONNX has invalid
    // direction param" outside 0-2; 0x4000 "Error: CpuLSTMONNXLayerAcc layer acc
    // dont support datatype" for X or outputs not float, or weights and states
    // neither float nor half; 0x1000 "Error: LSTMONNX inputs do not fit the
    // layer" for element counts other than the shapes above. Initial states
    // count only with six inputs; missing ones (or ones without data) are 0.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

private:
    // Float data of a weight input: its own, or the converted copy in `copy`.
    const float* FloatWeights(Blob* blob, std::vector<float>& copy);

    std::vector<float> float_weights_;
    std::vector<float> float_recurrence_;
    std::vector<float> float_bias_;
};

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_LSTM_ONNX_LAYER_ACC_H_
