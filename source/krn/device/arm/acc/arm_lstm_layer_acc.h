#ifndef KRN_DEVICE_ARM_ACC_ARM_LSTM_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_LSTM_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

// LAYER_LSTMONNX on float NCHW blobs, with the inputs of the ONNX operator:
// X (S x B x I), W (D x 4Hn x I), R (D x 4Hn x Hn), Bias (D x 8Hn) and, from
// six inputs on, initial hidden and cell states (D x B x Hn; fewer inputs
// start from zeros). Gate rows are in the order input, output, forget, cell.
// Outputs Y (S x B x D*Hn; a bidirectional row holds the forward then the
// reverse units), and those of Y_h and Y_c (D x B x Hn, the states after the
// last step each direction takes) the node names. The clip threshold is not
// applied.
//
// W and R are packed at Init, the four gates of a unit side by side, for one
// product X x W over the whole sequence and one H x R per step (again at every
// forward when W, R or Bias is not a constant of the model); gates and
// packing use the context's workspace (slot 0).
class ArmLSTMONNXLayerAcc : public ArmLayerAcc {
public:
    ~ArmLSTMONNXLayerAcc() override;

    // Base Init, then in order: 0x1000 "Error: param is nil" without an
    // LSTMONNXLayerParam; 0x1000 "LSTMONNX has invalid direction param" for a
    // direction outside 0-2; 0x3000 "LSTM has invalid inputs" under four
    // inputs, 0x3000 "LSTM has invalid outputs" without an output; 0x3000
    // "ARM LSTM not support data type" unless X, W, R, Bias, the initial
    // states (with six inputs) and the outputs are float;
    // 0x1000 "Error: LSTMONNX weights do not match hidden_size" for a hidden
    // size below 1 or W, R or Bias with fewer values than it needs. Weights
    // packed by an earlier Init are kept; those that are not constants of the
    // model are packed by each forward instead.
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;

protected:
    // Sequence length and batch are read from X; W, R and Bias packed again
    // unless all are constants of the model. 0x3000 "ARM LSTM not support
    // data type" for what Init refuses; 0x1000 "Error: LSTMONNX weights do not
    // match hidden_size" for weights or initial states of fewer values than
    // the layer needs; 0x1000 "Error: LSTMONNX inputs do not fit the layer" when X's
    // input size differs from Init's or an output disagrees with X; 0x6000
    // "arm workspace allocation failed".
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // Constants stay plain float host blobs: Init packs them itself.
    bool UseNaiveConstantBlobs() override;

    // One direction over the sequence: y gets B x Hn values per step (in
    // sequence order also when `reverse` walks it backwards); h and c (B x Hn)
    // hold the starting states and end as the last states taken.
    Status LstmSingleDirection(const float* x, float* y, const float* w, const float* r, const float* bias, float* h,
                               float* c, int batch, bool reverse);
    // The packings: per direction, the K x 4Hn matrix of gate-interleaved
    // columns (unit j, gate g at column 4j + g) packed into 8-column panels;
    // the bias as the sum of both halves in the same column order.
    Status AllocateBufferWeightInput(Blob* weight_input);
    // True when W, R and Bias are constants of the model.
    static bool WeightsAreConstants(const std::vector<Blob*>& inputs);
    // 0x1000 "Error: LSTMONNX weights do not match hidden_size" unless the
    // dims of W, R and Bias hold the values the layer reads.
    Status WeightsFit(const std::vector<Blob*>& inputs) const;
    // WeightsFit (and memory behind every weight), then the three packings.
    Status PackWeights(const std::vector<Blob*>& inputs);
    Status AllocateBufferWeightRecurrent(Blob* weight_recurrent);
    Status AllocateBufferBias(Blob* bias);

private:
    RawBuffer weight_input_;
    RawBuffer weight_recurrent_;
    RawBuffer bias_;
    int direction_ = 0;
    int num_directions_ = 1;
    int input_size_ = 0;
    int hidden_size_ = 0;
    int seq_len_ = 0;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_LSTM_LAYER_ACC_H_
