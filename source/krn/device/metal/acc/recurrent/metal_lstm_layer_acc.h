#ifndef KRN_DEVICE_METAL_ACC_RECURRENT_METAL_LSTM_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_RECURRENT_METAL_LSTM_LAYER_ACC_H_

#include <memory>
#include <vector>

#include "krn/device/metal/metal_layer_acc.h"

namespace krni {

// The ONNX LSTM (310) on NCHW half blobs: X [T, Bt, F...], constant W [D,
// 4H, F], R [D, 4H, H], B [D, 8H] and optional initial states h and c [D, Bt,
// H] (inputs 4 and 5, used when both are given and hold data); outputs Y [T,
// Bt, D x H], and those of Y_h and Y_c [D, Bt, H] the node names. Gate blocks in the order input, output, forget,
// cell; a direction code of 2 runs forward and reverse, 1 reverse, 0
// forward. The constants stay host blobs and are uploaded once as halves,
// the four (eight) values of a unit's gates side by side.
//
// Forward encodes two kernels on one encoder: "lstm_gates" (X at 0, W at 1,
// the gate scratch at 2, MetalLSTMParams at 3) on the grid (H, Bt, D x T),
// the input projection of every step at once; then "lstm_forward" (scratch
// at 0, initial c and h at 1 and 2, R at 3, B at 4, Y_c, Y_h and Y at 5-7
// (a state not named: the final-state scratch, Y_c's half first), the
// record at 8, H halves of threadgroup memory) in (1, Bt, D) groups of
// (H, 1, 1) threads, the recurrence of one batch item and direction per group.
class MetalLSTMLayerAcc : public MetalLayerAcc {
public:
    ~MetalLSTMLayerAcc() override;

    // In order: 0x3000 "LSTM has invalid inputs" under four inputs, 0x3000
    // "LSTM has invalid outputs" without an output; the record; 0x3000
    // "Metal LSTMONNX: layer <name> has hidden size <H>, more units than a
    // Metal thread group of <n> holds" when H passes the "lstm_forward"
    // pipeline's maximum threads per threadgroup (with a library); the
    // states and scratch, then the weights and the bias while not uploaded.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // 0x3000 "LSTM has invalid inputs" (or outputs) as above, before any
    // encoder; the context's load and dispatch failures.
    // The encoder is ended on every path; a gated commit follows success only.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // "lstm_gates" and "lstm_forward".
    std::vector<std::string> KernelNames(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // {NCHW} for two dims or more, else none.
    std::vector<DataFormat> SupportDataFormat(DataType data_type, int dims_size, BlobType blob_type) override;

protected:
    // MetalLSTMParams (28 bytes) into param_buffer_. 0x1000 "Error: layer
    // param is nil" without an LSTMONNXLayerParam; 0x1000 "LSTMONNX has
    // invalid direction param" outside 0-2; 0x4000 "Error: Invalid model,
    // buffer has wrong byte size" for a hidden size below 1 or an X of fewer
    // than two dims.
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // Constant inputs become host blobs that the uploads read.
    bool UseNaiveConstantBlobs() override;
    // X and every output are half.
    Status UpdateBlobDataType(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

    // W and R uploaded while unset. 0x3000 "LSTM weights and states must be
    // constant" for an input that is not a constant host blob; 0x4000
    // "Error: Invalid model, buffer has wrong byte size" for other than D x 4H
    // x F (W) or D x 4H x H (R) values; 0x4000 "allocating buffer for lstm
    // weight_input failed!" (W) or "... weight_hidden failed!" (R) when the
    // type is neither float nor half or the upload fails.
    virtual Status AllocateBufferWeights(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
    // B (D x 8H values) as above, with 0x4000 "allocating buffer for lstm
    // bias failed!".
    virtual Status AllocateBufferBias(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
    // The gate scratch (T x Bt x D x H x 4 halves, private), the final-state
    // scratch (two states of D x Bt x H halves, private) under three
    // outputs, and the initial states of inputs 4 and 5 that hold data (six
    // inputs), made again when their sizes change; a missing initial state
    // binds the gate scratch instead. 0x1000
    // "MetalDevice::Allocate failed" when a buffer cannot be made; 0x3000
    // "LSTM weights and states must be constant"; 0x4000 "Error: Invalid
    // model, buffer has wrong byte size" for a state of other than D x Bt x H
    // values; 0x4000 "lstm initial state DataType is not supported" for a
    // state neither float nor half.
    virtual Status AllocateBufferStates(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);

private:
    std::shared_ptr<MTLBuffer> buffer_weight_input_;
    std::shared_ptr<MTLBuffer> buffer_weight_hidden_;
    std::shared_ptr<MTLBuffer> buffer_bias_;
    std::shared_ptr<MTLBuffer> buffer_h0_;
    std::shared_ptr<MTLBuffer> buffer_c0_;
    std::shared_ptr<MTLBuffer> buffer_gates_;
    std::shared_ptr<MTLBuffer> buffer_final_states_;
    MetalLSTMParams record_ = {};
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_RECURRENT_METAL_LSTM_LAYER_ACC_H_
