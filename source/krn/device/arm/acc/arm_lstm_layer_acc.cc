#include "krn/device/arm/acc/arm_lstm_layer_acc.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "krn/core/data_flag_utils.h"
#include "krn/core/macro.h"
#include "krn/device/arm/acc/KRNVector.h"
#include "krn/device/arm/acc/arm_acc_utils.h"
#include "krn/device/arm/acc/compute/gemm_function.h"
#include "krn/interpreter/layer_param/lstm_onnx_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

Status LstmUnsupportedType(DataType type) {
    LOGE("ARM LSTM not support data type: %d\n", static_cast<int>(type));
    return Status(KRNERR_LAYER_ERR, "ARM LSTM not support data type");
}

// The first blob DoForward does not read, all being float: X, W, R, Bias,
// the initial states (with six inputs) and the outputs.
Blob* LstmBlobNotFloat(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    std::vector<Blob*> blobs(inputs.begin(), inputs.begin() + std::min<size_t>(inputs.size(), 4));
    if (inputs.size() >= 6) {
        blobs.push_back(inputs[4]);
        blobs.push_back(inputs[5]);
    }
    blobs.insert(blobs.end(), outputs.begin(), outputs.end());
    for (Blob* blob : blobs) {
        if (blob->GetBlobDesc().data_type != DATA_TYPE_FLOAT) {
            return blob;
        }
    }
    return nullptr;
}

Status LstmWeightsMismatch() {
    LOGE("Error: LSTMONNX weights do not match hidden_size\n");
    return Status(KRNERR_PARAM_ERR, "Error: LSTMONNX weights do not match hidden_size");
}

Status LstmInputsMismatch() {
    LOGE("Error: LSTMONNX inputs do not fit the layer\n");
    return Status(KRNERR_PARAM_ERR, "Error: LSTMONNX inputs do not fit the layer");
}

// Output columns of the packed gate matrices: 4Hn rounded up to the 8-column panels.
long LstmPackedColumns(int hidden) {
    return (4L * hidden + 7) / 8 * 8;
}

// Per direction, rows g * Hn + j of the D x 4Hn x K source become column
// 4j + g of a K x 4Hn matrix, packed into 8-column panels (K x N4 floats per
// direction, plus a spare 64 bytes at the end).
void PackLstmGateColumns(const float* source, int directions, int hidden, int k, RawBuffer* packed) {
    const long n4 = LstmPackedColumns(hidden);
    const int g4 = 4 * hidden;
    *packed = RawBuffer(static_cast<int>(directions * k * n4 * sizeof(float) + 64), 16);
    std::vector<float> columns(static_cast<size_t>(k) * g4);
    for (int d = 0; d < directions; ++d) {
        const float* w = source + static_cast<long>(d) * g4 * k;
        for (int g = 0; g < 4; ++g) {
            for (int j = 0; j < hidden; ++j) {
                const float* row = w + (static_cast<long>(g) * hidden + j) * k;
                for (int t = 0; t < k; ++t) columns[static_cast<size_t>(t) * g4 + j * 4 + g] = row[t];
            }
        }
        PackB_8(k, g4, columns.data(), g4, packed->data<float>() + d * k * n4);
    }
}

inline float LstmSigmoid(float v) {
    return 1.0f / (1.0f + std::exp(-v));
}

// The cell update of `units` units whose four gate values lie side by side
// from `gates`: c = f * c + i * tanh(cell), h = o * tanh(c), h also to y.
void LstmCellUpdate(const float* gates, float* h, float* c, float* y, long units) {
    long u = 0;
    for (; u + 4 <= units; u += 4) {
        // Gate lane l of the four units, transposed from their 16 floats.
        Float4 lanes[4];
        for (int l = 0; l < 4; ++l) {
            lanes[l] = Float4(0.0f);
            for (int q = 0; q < 4; ++q) lanes[l].set_lane(gates[(u + q) * 4 + l], q);
        }
        const Float4 in = Float4::sigmoid(lanes[0]), out = Float4::sigmoid(lanes[1]);
        const Float4 forget = Float4::sigmoid(lanes[2]), cell = Float4::tanh(lanes[3]);
        const Float4 state = forget * Float4::load(c + u) + in * cell;
        const Float4 hidden = out * Float4::tanh(state);
        Float4::save(c + u, state);
        Float4::save(h + u, hidden);
        Float4::save(y + u, hidden);
    }
    for (; u < units; ++u) {
        const float* a = gates + u * 4;
        const float state = LstmSigmoid(a[2]) * c[u] + LstmSigmoid(a[0]) * std::tanh(a[3]);
        c[u] = state;
        h[u] = LstmSigmoid(a[1]) * std::tanh(state);
        y[u] = h[u];
    }
}

}  // namespace

ArmLSTMONNXLayerAcc::~ArmLSTMONNXLayerAcc() = default;

bool ArmLSTMONNXLayerAcc::UseNaiveConstantBlobs() {
    return true;
}

Status ArmLSTMONNXLayerAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                                 const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(ArmLayerAcc::Init(context, param, resource, inputs, outputs), KRN_OK);
    auto* lstm = dynamic_cast<LSTMONNXLayerParam*>(param);
    if (!lstm) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    // Any other value would pack two directions from one direction's weights.
    if (lstm->direction < 0 || lstm->direction > 2) {
        LOGE("LSTMONNX has invalid direction param\n");
        return Status(KRNERR_PARAM_ERR, "LSTMONNX has invalid direction param");
    }
    direction_ = lstm->direction;
    num_directions_ = direction_ == 2 ? 2 : 1;
    hidden_size_ = lstm->hidden_size;
    if (inputs.size() < 4) {
        return Status(KRNERR_LAYER_ERR, "LSTM has invalid inputs");
    }
    if (outputs.empty()) {
        return Status(KRNERR_LAYER_ERR, "LSTM has invalid outputs");
    }
    const DimsVector& x_dims = inputs[0]->GetBlobDesc().dims;
    seq_len_ = x_dims.empty() ? 0 : x_dims[0];
    const int64_t input_size = DimsVectorUtils::CheckedCount(x_dims, 2);
    // Types are settled when the instance is made: DoForward asks the same.
    if (Blob* other = LstmBlobNotFloat(inputs, outputs)) {
        return LstmUnsupportedType(other->GetBlobDesc().data_type);
    }

    const int64_t d = num_directions_, hn = hidden_size_;
    const int64_t n4 = hn >= 1 ? LstmPackedColumns(hidden_size_) : 0;
    // The packed blocks must also fit RawBuffer's int byte count.
    const int64_t packed_floats = DimsVectorUtils::CheckedProduct({d, std::max(input_size, hn), n4});
    if (hn < 1 || input_size < 1 || input_size >= DimsVectorUtils::kCountOverflow ||
        packed_floats >= (INT_MAX - 64) / 4) {
        return LstmWeightsMismatch();
    }
    input_size_ = static_cast<int>(input_size);
    RETURN_ON_NEQ(WeightsFit(inputs), KRN_OK);

    // Weights that are not constants of the model have no values yet: they
    // are packed at every forward. Packed by an earlier Init with the same
    // shapes: kept.
    if (!WeightsAreConstants(inputs) ||
        (weight_input_.GetBytesSize() == static_cast<int>(d * input_size_ * n4 * 4 + 64) &&
         weight_recurrent_.GetBytesSize() == static_cast<int>(d * hn * n4 * 4 + 64))) {
        return Status();
    }
    return PackWeights(inputs);
}

bool ArmLSTMONNXLayerAcc::WeightsAreConstants(const std::vector<Blob*>& inputs) {
    for (int i = 1; i < 4; ++i) {
        if (DataFlagUtils::ChangeStatus(inputs[i]->GetFlag()) != DATA_FLAG_CHANGE_NEVER) {
            return false;
        }
    }
    return true;
}

Status ArmLSTMONNXLayerAcc::WeightsFit(const std::vector<Blob*>& inputs) const {
    const int64_t d = num_directions_, hn = hidden_size_;
    const auto holds = [](Blob* blob, int64_t count) {
        return count < DimsVectorUtils::kCountOverflow && BlobElementCount(blob) >= count;
    };
    if (!holds(inputs[1], DimsVectorUtils::CheckedProduct({d, 4, hn, input_size_})) ||
        !holds(inputs[2], DimsVectorUtils::CheckedProduct({d, 4, hn, hn})) ||
        !holds(inputs[3], DimsVectorUtils::CheckedProduct({d, 8, hn}))) {
        return LstmWeightsMismatch();
    }
    return Status();
}

Status ArmLSTMONNXLayerAcc::PackWeights(const std::vector<Blob*>& inputs) {
    RETURN_ON_NEQ(WeightsFit(inputs), KRN_OK);
    for (int i = 1; i < 4; ++i) {
        if (!inputs[i]->GetHandle().base) {
            return LstmWeightsMismatch();
        }
    }
    RETURN_ON_NEQ(AllocateBufferWeightInput(inputs[1]), KRN_OK);
    RETURN_ON_NEQ(AllocateBufferWeightRecurrent(inputs[2]), KRN_OK);
    return AllocateBufferBias(inputs[3]);
}

Status ArmLSTMONNXLayerAcc::AllocateBufferWeightInput(Blob* weight_input) {
    PackLstmGateColumns(BlobData<float>(weight_input), num_directions_, hidden_size_, input_size_, &weight_input_);
    return Status();
}

Status ArmLSTMONNXLayerAcc::AllocateBufferWeightRecurrent(Blob* weight_recurrent) {
    PackLstmGateColumns(BlobData<float>(weight_recurrent), num_directions_, hidden_size_, hidden_size_,
                        &weight_recurrent_);
    return Status();
}

Status ArmLSTMONNXLayerAcc::AllocateBufferBias(Blob* bias) {
    const int hn = hidden_size_;
    bias_ = RawBuffer(static_cast<int>(num_directions_ * 4 * hn * sizeof(float)), 16);
    const float* source = BlobData<float>(bias);
    float* summed = bias_.data<float>();
    for (int d = 0; d < num_directions_; ++d) {
        const float* b = source + 8L * hn * d;
        for (int j = 0; j < hn; ++j) {
            for (int g = 0; g < 4; ++g) {
                summed[4L * hn * d + j * 4 + g] = b[g * hn + j] + b[(4 + g) * hn + j];
            }
        }
    }
    return Status();
}

Status ArmLSTMONNXLayerAcc::LstmSingleDirection(const float* x, float* y, const float* w, const float* r,
                                                const float* bias, float* h, float* c, int batch, bool reverse) {
    const int steps = seq_len_, hn = hidden_size_, in_size = input_size_;
    const long rows = static_cast<long>(steps) * batch;
    const int g4 = 4 * hn;
    const size_t gate_floats = static_cast<size_t>(rows) * g4;
    const size_t pack_floats = std::max(static_cast<size_t>(rows) * in_size, static_cast<size_t>(batch) * hn);
    void* workspace = nullptr;
    RETURN_ON_NEQ(ArmAccWorkspace(context_, (gate_floats + pack_floats) * sizeof(float) + 64, 0, &workspace),
                  KRN_OK);
    float* gates = static_cast<float*>(workspace);
    float* pack = gates + gate_floats;

    for (long row = 0; row < rows; ++row) {
        std::memcpy(gates + row * g4, bias, g4 * sizeof(float));
    }
    // The input contribution of every step at once.
    GemmFloatPackA(static_cast<int>(rows), g4, in_size, x, pack, in_size, w, g4, gates, g4);
    const long units = static_cast<long>(batch) * hn;
    for (int s = 0; s < steps; ++s) {
        const int t = reverse ? steps - 1 - s : s;
        float* gates_t = gates + static_cast<long>(t) * batch * g4;
        GemmFloatPackA(batch, g4, hn, h, pack, hn, r, g4, gates_t, g4);
        LstmCellUpdate(gates_t, h, c, y + static_cast<long>(t) * units, units);
    }
    return Status();
}

Status ArmLSTMONNXLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (Blob* other = LstmBlobNotFloat(inputs, outputs)) {
        return LstmUnsupportedType(other->GetBlobDesc().data_type);
    }
    // The sequence length and batch may change between forwards; the input
    // size and hidden size are those packed at Init.
    const DimsVector& x_dims = inputs[0]->GetBlobDesc().dims;
    const int64_t batch = x_dims.size() >= 2 ? x_dims[1] : -1;
    seq_len_ = x_dims.size() >= 2 ? x_dims[0] : 0;
    const int64_t d = num_directions_, hn = hidden_size_;
    const int64_t states = DimsVectorUtils::CheckedProduct({d, batch, hn});
    const auto exactly = [](Blob* blob, int64_t count) {
        return count < DimsVectorUtils::kCountOverflow && BlobElementCount(blob) == count;
    };
    // W, R and Bias that are not constants of the model (network inputs,
    // other layers' outputs) hold new values at every forward.
    if (hidden_size_ >= 1 && input_size_ >= 1 && !WeightsAreConstants(inputs)) {
        RETURN_ON_NEQ(PackWeights(inputs), KRN_OK);
    }
    bool fits = bias_.GetBytesSize() != 0 && batch >= 0 && seq_len_ >= 0 &&
                DimsVectorUtils::CheckedCount(x_dims, 2) == input_size_ &&
                exactly(outputs[0], DimsVectorUtils::CheckedProduct({seq_len_, batch, d, hn}));
    for (size_t i = 1; fits && i < outputs.size() && i < 3; ++i) {
        fits = exactly(outputs[i], states);
    }
    if (!fits) {
        return LstmInputsMismatch();
    }
    // The final states run in the outputs that hold them, else in scratch:
    // ONNX makes both outputs optional.
    std::vector<float> scratch_h(outputs.size() >= 2 ? 0 : static_cast<size_t>(states));
    std::vector<float> scratch_c(outputs.size() >= 3 ? 0 : static_cast<size_t>(states));
    float* h = outputs.size() >= 2 ? BlobData<float>(outputs[1]) : scratch_h.data();
    float* c = outputs.size() >= 3 ? BlobData<float>(outputs[2]) : scratch_c.data();
    // An initial hidden state without a cell state is ignored, as the CPU does.
    if (inputs.size() >= 6) {
        for (int i = 4; i < 6; ++i) {
            if (BlobElementCount(inputs[i]) < states || !inputs[i]->GetHandle().base) {
                return LstmWeightsMismatch();
            }
        }
        std::memcpy(h, BlobData<float>(inputs[4]), states * sizeof(float));
        std::memcpy(c, BlobData<float>(inputs[5]), states * sizeof(float));
    } else {
        std::fill(h, h + states, 0.0f);
        std::fill(c, c + states, 0.0f);
    }
    const float* x = BlobData<float>(inputs[0]);
    float* y = BlobData<float>(outputs[0]);
    const float* w = weight_input_.data<float>();
    const float* r = weight_recurrent_.data<float>();
    const float* bias = bias_.data<float>();
    const int b = static_cast<int>(batch);
    if (direction_ != 2) {
        return LstmSingleDirection(x, y, w, r, bias, h, c, b, direction_ == 1);
    }

    // Each direction into its own half, then the rows interleaved.
    const long rows = static_cast<long>(seq_len_) * b;
    std::vector<float> halves(static_cast<size_t>(2 * rows * hn));
    float* forward = halves.data();
    float* backward = forward + rows * hn;
    const long n4 = LstmPackedColumns(hidden_size_);
    RETURN_ON_NEQ(LstmSingleDirection(x, forward, w, r, bias, h, c, b, false), KRN_OK);
    RETURN_ON_NEQ(LstmSingleDirection(x, backward, w + input_size_ * n4, r + hn * n4, bias + 4 * hn, h + b * hn,
                                      c + b * hn, b, true),
                  KRN_OK);
    for (long q = 0; q < rows; ++q) {
        std::memcpy(y + q * 2 * hn, forward + q * hn, hn * sizeof(float));
        std::memcpy(y + q * 2 * hn + hn, backward + q * hn, hn * sizeof(float));
    }
    return Status();
}

REGISTER_ARM_ACC(ArmLSTMONNXLayerAcc, LAYER_LSTMONNX);
REGISTER_ARM_LAYOUT(LAYER_LSTMONNX, DATA_FORMAT_NCHW);

}  // namespace krni
