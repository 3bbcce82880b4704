/*
 * Runs an LSTM over a float sequence in plain loops, for one direction or both. Init refuses blob
 * types the kernel does not read and converts half weights to float ahead of time; in a runtime
 * mode other than normal it stops before that, and Forward's own type check and conversion do the
 * work. Forward compares element counts before touching data, loads the initial states into the
 * buffers the recurrence updates in place, then calls LSTM_Single once per direction. Two
 * directions run one after the other into scratch and are joined row by row into the output.
 */
#include "krn/device/cpu/acc/cpu_lstm_onnx_layer_acc.h"

#include <algorithm>
#include <cmath>

#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_acc_helpers.h"
#include "krn/interpreter/layer_param/lstm_onnx_layer_param.h"
#include "krn/layer/layer_data_types.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

// For a large negative v the exponential overflows to infinity and the quotient becomes 0, the
// correct limit; v = 0 gives 0.5.
float Sigmoid(float v) {
    return 1.0f / (std::exp(-v) + 1.0f);
}

// One direction over the whole sequence; h and c (B x H) are updated in place
// and every step's h goes to its row of y.
Status LSTM_Single(const float* x, float* y, const float* w, const float* r, const float* b, float* h, float* c,
                   int steps, int batch, int input_size, int hidden, bool reverse) {
    // Four gate sums per unit, stored side by side: unit i owns entries 4i to 4i + 3. The buffer
    // is overwritten for each batch row.
    std::vector<float> gates(4 * static_cast<size_t>(hidden));
    for (int s = 0; s < steps; ++s) {
        // Reverse visits the last step first, but the row is still computed from t, so y keeps the
        // time order of x: with 3 steps, t runs 2, 1, 0.
        const int t = reverse ? steps - 1 - s : s;
        for (int n = 0; n < batch; ++n) {
            const long row  = static_cast<long>(t) * batch + n;
            const float* xt = x + row * input_size;
            float* ht       = h + static_cast<long>(n) * hidden;
            float* ct       = c + static_cast<long>(n) * hidden;
            float* yt       = y + row * hidden;
            // All units from the old h before any is updated.
            for (int i = 0; i < hidden; ++i) {
                float pre[4];
                // The bias holds two sets of four gate blocks, one for the input side and one for
                // the recurrent side, and both are added. With hidden = 2, gate 3 of unit 1 starts
                // from b[7] + b[15].
                for (int k = 0; k < 4; ++k) pre[k] = b[k * hidden + i] + b[(4 + k) * hidden + i];
                for (int j = 0; j < input_size; ++j) {
                    for (int k = 0; k < 4; ++k) {
                        pre[k] += w[(static_cast<long>(k) * hidden + i) * input_size + j] * xt[j];
                    }
                }
                for (int j = 0; j < hidden; ++j) {
                    for (int k = 0; k < 4; ++k) pre[k] += r[(static_cast<long>(k) * hidden + i) * hidden + j] * ht[j];
                }
                std::copy(pre, pre + 4, gates.begin() + 4 * i);
            }
            // Needs the gate sums of all units finished, because ht is overwritten here and the
            // sums above read it.
            for (int i = 0; i < hidden; ++i) {
                const float* g = &gates[4 * i];
                const float in_gate = Sigmoid(g[0]), out_gate = Sigmoid(g[1]), forget_gate = Sigmoid(g[2]);
                // The right side reads the cell state of the previous step; the next line must
                // follow, since the new h is taken from the updated cell.
                ct[i] = std::tanh(g[3]) * in_gate + forget_gate * ct[i];
                ht[i] = std::tanh(ct[i]) * out_gate;
                yt[i] = ht[i];
            }
        }
    }
    // With zero steps h and c stay as loaded, so the initial states are also the final ones.
    return Status();
}

bool FloatOrHalf(Blob* blob) {
    const DataType type = blob->GetBlobDesc().data_type;
    return type == DATA_TYPE_FLOAT || type == DATA_TYPE_HALF;
}

// The first blob of a type the kernel does not read: X and the outputs
// float, the weights and the states (with six inputs) float or half.
Blob* BlobOfUnreadType(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (inputs.empty()) {
        return nullptr;
    }
    if (inputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT) {
        return inputs[0];
    }
    // Five inputs count as four: a lone initial h is neither checked here nor used by Forward. The
    // minimum keeps the loop in range when fewer than four inputs are given.
    const size_t read = std::min(inputs.size(), inputs.size() >= 6 ? size_t(6) : size_t(4));
    for (size_t i = 1; i < read; ++i) {
        if (!FloatOrHalf(inputs[i])) {
            return inputs[i];
        }
    }
    for (Blob* output : outputs) {
        if (output->GetBlobDesc().data_type != DATA_TYPE_FLOAT) {
            return output;
        }
    }
    return nullptr;
}

// An initial state into its output: converted from half, zeros without data.
void LoadState(Blob* state, float* target, int count) {
    // Both an absent state and a blob without memory mean zeros, so the target is always filled
    // before the recurrence reads it.
    if (!state || !state->GetHandle().base) {
        std::fill(target, target + count, 0.0f);
    } else if (state->GetBlobDesc().data_type == DATA_TYPE_HALF) {
        ConvertFromHalfToFloat(BlobData<void>(state), target, count);
    } else {
        std::copy(BlobData<float>(state), BlobData<float>(state) + count, target);
    }
}

}  // namespace

CpuLSTMONNXLayerAcc::~CpuLSTMONNXLayerAcc() = default;

Status CpuLSTMONNXLayerAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                                 const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(CpuLayerAcc::Init(context, param, resource, inputs, outputs), KRN_OK);
    if (runtime_mode_ != RUNTIME_MODE_NORMAL) {
        return Status();
    }
    auto* lstm = dynamic_cast<LSTMONNXLayerParam*>(param_);
    if (!lstm) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    if (Blob* unread = BlobOfUnreadType(inputs, outputs)) {
        const BlobDesc& desc = unread->GetBlobDesc();
        return CpuDeviceRefusal("LSTMONNX", lstm->name,
                                "reads blob " + desc.name + " holding " + DataTypeText(desc.data_type));
    }
    // Entry i - 1 belongs to input i. Clearing first makes FloatWeights see a size mismatch and
    // convert anew if Init runs again; its returned pointer is not needed here, only the filled
    // member.
    std::vector<float>* copies[] = {&float_weights_, &float_recurrence_, &float_bias_};
    for (size_t i = 1; i < 4 && i < inputs.size(); ++i) {
        copies[i - 1]->clear();
        FloatWeights(inputs[i], *copies[i - 1]);
    }
    return Status();
}

Status CpuLSTMONNXLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return Status();
}

// Float blobs are read in place and leave the copy untouched. For half blobs the pointer goes into
// the copy, so it holds only until that vector is resized or cleared.
const float* CpuLSTMONNXLayerAcc::FloatWeights(Blob* blob, std::vector<float>& copy) {
    if (blob->GetBlobDesc().data_type != DATA_TYPE_HALF) {
        return BlobData<float>(blob);
    }
    const int64_t count = BlobElementCount(blob);
    // A copy that already has the right size is reused, which spares each Forward the conversion
    // after Init has made it.
    if (static_cast<int64_t>(copy.size()) != count && blob->GetHandle().base) {
        copy.resize(count);
        ConvertFromHalfToFloat(BlobData<void>(blob), copy.data(), static_cast<int>(count));
    }
    return copy.data();
}

Status CpuLSTMONNXLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (inputs.size() < 4 || outputs.empty()) {
        return Status(KRNERR_LAYER_ERR, "LSTM has invalid inputs");
    }
    auto* param = dynamic_cast<LSTMONNXLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    if (param->direction < 0 || param->direction > 2) {
        LOGE("LSTMONNX has invalid direction param\n");
        return Status(KRNERR_PARAM_ERR, "LSTMONNX has invalid direction param");
    }
    const bool initial = inputs.size() >= 6;
    // Refused when the instance was made (Init), asked again for the folding run.
    if (BlobOfUnreadType(inputs, outputs)) {
        return UnsupportedDataType("CpuLSTMONNXLayerAcc", outputs);
    }

    const DimsVector& x_dims = inputs[0]->GetBlobDesc().dims;
    const int64_t dirs = param->direction == 2 ? 2 : 1, hidden = param->hidden_size;
    // An X of rank below 2 gets -1 here, which the fit check below turns into an error.
    const int64_t steps  = x_dims.size() >= 2 ? x_dims[0] : -1;
    const int64_t batch  = x_dims.size() >= 2 ? x_dims[1] : -1;
    // All dims after the first two are flattened into one input size: X of (5, 2, 3, 4) has 12
    // values per step and batch row.
    const int64_t input  = DimsVectorUtils::CheckedCount(x_dims, 2);
    using Dims             = DimsVectorUtils;
    const int64_t states   = Dims::CheckedProduct({dirs, batch, hidden});
    const int64_t sequence = Dims::CheckedProduct({steps, batch, dirs, hidden});
    // A product that reached the overflow mark is refused before the comparison, so it cannot
    // match a blob by accident.
    const auto holds       = [](Blob* blob, int64_t count) {
        return count < DimsVectorUtils::kCountOverflow && BlobElementCount(blob) == count;
    };
    // Only element counts are compared, not the dims themselves. For one direction with T = 5, B =
    // 2, I = 3, H = 4 they are X 30, W 48, R 64, B 32 and Y 40.
    bool fits = steps >= 0 && batch >= 0 && hidden >= 1 && holds(inputs[0], Dims::CheckedProduct({steps, batch, input})) &&
                holds(inputs[1], Dims::CheckedProduct({dirs, 4, hidden, input})) &&
                holds(inputs[2], Dims::CheckedProduct({dirs, 4, hidden, hidden})) &&
                holds(inputs[3], Dims::CheckedProduct({dirs, 8, hidden})) && holds(outputs[0], sequence);
    for (size_t i = 1; fits && i < outputs.size() && i < 3; ++i) fits = holds(outputs[i], states);
    // A state without data passes whatever its dims say, as LoadState fills zeros for it.
    for (size_t i = 4; fits && initial && i < 6; ++i) fits = !inputs[i]->GetHandle().base || holds(inputs[i], states);
    if (!fits) {
        LOGE("Error: LSTMONNX inputs do not fit the layer\n");
        return Status(KRNERR_PARAM_ERR, "Error: LSTMONNX inputs do not fit the layer");
    }

    const float* w = FloatWeights(inputs[1], float_weights_);
    const float* r = FloatWeights(inputs[2], float_recurrence_);
    const float* b = FloatWeights(inputs[3], float_bias_);
    // The final states run in the outputs that hold them, else in scratch:
    // ONNX makes both outputs optional.
    std::vector<float> scratch_h(outputs.size() >= 2 ? 0 : static_cast<size_t>(states));
    std::vector<float> scratch_c(outputs.size() >= 3 ? 0 : static_cast<size_t>(states));
    float* h = outputs.size() >= 2 ? BlobData<float>(outputs[1]) : scratch_h.data();
    float* c = outputs.size() >= 3 ? BlobData<float>(outputs[2]) : scratch_c.data();
    // Must come before the run: LSTM_Single starts from h and c and leaves the final states in the
    // same memory.
    LoadState(initial ? inputs[4] : nullptr, h, static_cast<int>(states));
    LoadState(initial ? inputs[5] : nullptr, c, static_cast<int>(states));
    const float* x = BlobData<float>(inputs[0]);
    float* y       = BlobData<float>(outputs[0]);
    const int T = static_cast<int>(steps), B = static_cast<int>(batch), I = static_cast<int>(input);
    const int H = static_cast<int>(hidden);
    if (dirs == 1) {
        return LSTM_Single(x, y, w, r, b, h, c, T, B, I, H, param->direction == 1);
    }
    const long rows = static_cast<long>(T) * B;
    // Each run writes rows of H floats without gaps, while y needs rows of 2H, so both directions
    // go to scratch first, forward in the first half and reverse in the second.
    std::vector<float> scratch(2 * rows * H);
    float* forward = scratch.data();
    float* reverse = scratch.data() + rows * H;
    RETURN_ON_NEQ(LSTM_Single(x, forward, w, r, b, h, c, T, B, I, H, false), KRN_OK);
    // The second direction's data follows the first's in every buffer. With H = 4, I = 3, B = 2 it
    // starts at w + 48, r + 64, b + 32, and 8 floats into h and c.
    RETURN_ON_NEQ(LSTM_Single(x, reverse, w + 4L * H * I, r + 4L * H * H, b + 8L * H, h + static_cast<long>(B) * H,
                              c + static_cast<long>(B) * H, T, B, I, H, true),
                  KRN_OK);
    // Puts the two directions side by side per row: with H = 4, row 1 takes forward 4-7 into y
    // 8-11 and reverse 4-7 into y 12-15.
    for (long row = 0; row < rows; ++row) {
        std::copy(forward + row * H, forward + (row + 1) * H, y + row * 2 * H);
        std::copy(reverse + row * H, reverse + (row + 1) * H, y + row * 2 * H + H);
    }
    return Status();
}

REGISTER_CPU_ACC(CpuLSTMONNXLayerAcc, LAYER_LSTMONNX);

}  // namespace krni
