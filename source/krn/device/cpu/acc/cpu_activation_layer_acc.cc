/*
 * Applies activation functions element by element on the CPU, from the input blobs straight into
 * output 0. The simpler activations share one path: SameTypeCount validates the blobs and gives
 * the loop length, OutputType selects the typed loop, and a count of -1 ends in the same error as
 * an unsupported type. HardSwish instead takes up to two operands and broadcasts them over four
 * dims, so it checks rank in Reshape during a normal run and again in Forward. Reshape stores
 * nothing for Forward, which reads dims and data pointers afresh on each call.
 */
#include "krn/device/cpu/acc/cpu_activation_layer_acc.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_acc_helpers.h"
#include "krn/interpreter/layer_param/activation_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/dims_function_utils.h"
#include "krn/utils/nan_rule.h"

namespace krni {

namespace {

// Element count of output 0 when input 0 is of its type and holds as many
// elements; -1 otherwise (the caller refuses the type).
int SameTypeCount(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // A missing blob and a type mismatch give the same -1, so callers need a single test before
    // they touch element 0.
    if (inputs.empty() || outputs.empty() ||
        inputs[0]->GetBlobDesc().data_type != outputs[0]->GetBlobDesc().data_type) {
        return -1;
    }
    const int count = DimsVectorUtils::Count(outputs[0]->GetBlobDesc().dims);
    // The input may be larger than the output, in which case its tail is ignored: 6 input elements
    // and 4 output elements give 4. An input of 3 for an output of 4 gives -1, as the loop would
    // read past its end.
    return DimsVectorUtils::Count(inputs[0]->GetBlobDesc().dims) >= count ? count : -1;
}

DataType OutputType(const std::vector<Blob*>& outputs) {
    // With no output, SameTypeCount has already given -1, so this placeholder only reaches the
    // error log.
    return outputs.empty() ? DATA_TYPE_AUTO : outputs[0]->GetBlobDesc().data_type;
}

}  // namespace

// These activations take their element count from the blobs inside Forward, so a change of shape
// leaves nothing to prepare here.
#define DEFINE_NOOP_RESHAPE(class_name)                                                                      \
    Status class_name::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {       \
        return Status();                                                                                     \
    }

DEFINE_NOOP_RESHAPE(CpuReluLayerAcc)
DEFINE_NOOP_RESHAPE(CpuRelu6LayerAcc)
DEFINE_NOOP_RESHAPE(CpuGeluLayerAcc)

#undef DEFINE_NOOP_RESHAPE

Status CpuReluLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // A count of 0 is valid: the typed loop runs zero times and the call succeeds.
    const int count     = SameTypeCount(inputs, outputs);
    const DataType type = OutputType(outputs);
    if (count >= 0 && type == DATA_TYPE_FLOAT) {
        const float* in = BlobData<float>(inputs[0]);
        float* out      = BlobData<float>(outputs[0]);
        for (int i = 0; i < count; ++i) {
            out[i] = KeepNanRelu(in[i]);
        }
    } else if (count >= 0 && type == DATA_TYPE_BFP16) {
        const uint16_t* in = BlobData<uint16_t>(inputs[0]);
        uint16_t* out      = BlobData<uint16_t>(outputs[0]);
        for (int i = 0; i < count; ++i) {
            // A bfloat16 is the upper half of a 32-bit float, so shifting it up by 16 gives the
            // same value. For example 0xBF80 becomes 0xBF800000, which is -1.0, and is stored as
            // 0. The pattern 0x8000 is -0, which is not below 0, so it is kept.
            const uint32_t bits = static_cast<uint32_t>(in[i]) << 16;
            float x;
            std::memcpy(&x, &bits, sizeof(x));
            // Negative values become +0; the rest (NaN too) keep their bits.
            out[i] = x < 0.0f ? 0 : in[i];
        }
    } else if (count >= 0 && type == DATA_TYPE_INT8) {
        const int8_t* in = BlobData<int8_t>(inputs[0]);
        int8_t* out      = BlobData<int8_t>(outputs[0]);
        for (int i = 0; i < count; ++i) {
            // No scale is used, as only the sign decides: -5 becomes 0 and 7 stays 7.
            out[i] = in[i] < 0 ? 0 : in[i];
        }
    } else {
        LOGE("CpuReluLayerAcc dont support data type: %d", type);
        return Status(KRNERR_UNSUPPORT_TYPE, "CpuReluLayerAcc dont support data type");
    }
    return Status();
}

Status CpuRelu6LayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    const int count     = SameTypeCount(inputs, outputs);
    const DataType type = OutputType(outputs);
    if (count >= 0 && type == DATA_TYPE_FLOAT) {
        const float* in = BlobData<float>(inputs[0]);
        float* out      = BlobData<float>(outputs[0]);
        for (int i = 0; i < count; ++i) {
            out[i] = KeepNanClamp(in[i], 0.0f, 6.0f);
        }
    } else if (count >= 0 && type == DATA_TYPE_INT8) {
        // Unscaled: the stored bytes are clamped as they are.
        const int8_t* in = BlobData<int8_t>(inputs[0]);
        int8_t* out      = BlobData<int8_t>(outputs[0]);
        for (int i = 0; i < count; ++i) {
            // The limit 6 is compared with the raw byte, so a stored 100 becomes 6 whatever scale
            // the blob has.
            out[i] = in[i] < 0 ? 0 : (in[i] > 6 ? 6 : in[i]);
        }
    } else {
        LOGE("Error: CpuRelu6LayerAcc dont support data type: %d\n", type);
        return Status(KRNERR_MODEL_ERR, "CpuRelu6LayerAcc dont support data type");
    }
    return Status();
}

Status CpuGeluLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    const int count     = SameTypeCount(inputs, outputs);
    const DataType type = OutputType(outputs);
    if (count < 0 || type != DATA_TYPE_FLOAT) {
        LOGE("CpuGeluLayerAcc dont support data type: %d", type);
        return Status(KRNERR_UNSUPPORT_TYPE, "CpuGeluLayerAcc dont support data type");
    }
    const float* in = BlobData<float>(inputs[0]);
    float* out      = BlobData<float>(outputs[0]);
    // The float nearest to 1 / sqrt(2) (bits 0x3F3504F3).
    const float kInvSqrt2 = 0.70710677f;
    // For x = 1, erf(0.7071) is about 0.6827, so the result is 0.5 * 1.6827, or about 0.841. At
    // -inf the second factor is exactly 0, and a plain product would give NaN.
    for (int i = 0; i < count; ++i) {
        // GELU(-inf) is 0, not -inf * 0.
        out[i] = ZeroFactorProduct(0.5f * in[i], 1.0f + erff(in[i] * kInvSqrt2));
    }
    return Status();
}

namespace {

// Dims padded with trailing 1s to four entries.
DimsVector Pad4(DimsVector dims) {
    while (dims.size() < 4) dims.push_back(1);
    // Padding at the end keeps the leading dims in place: {2, 3} becomes {2, 3, 1, 1}. Operands of
    // different rank therefore align on their first dim here, not on their last.
    return dims;
}

}  // namespace

Status CpuHardSwishLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // Without a param there is no layer name for the refusal message; Forward reports the missing
    // param itself.
    if (!param_ || runtime_mode_ != RUNTIME_MODE_NORMAL) {
        return Status();
    }
    // The kernel walks four dims.
    for (const std::vector<Blob*>* blobs : {&inputs, &outputs}) {
        for (Blob* blob : *blobs) {
            const size_t rank = blob->GetBlobDesc().dims.size();
            if (rank > 4) {
                return CpuDeviceRefusal("HardSwish", param_->name,
                                        "reads blob " + blob->GetBlobDesc().name + " of " + std::to_string(rank) +
                                            " dims");
            }
        }
    }
    return Status();
}

Status CpuHardSwishLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // The cast gives null both for a missing param and for one of another type, so one test covers
    // both.
    auto* param = dynamic_cast<HardSwishLayerParam*>(param_);
    if (!param) {
        LOGE("Error: HardSwishLayerParam is nil\n");
        return Status(KRNERR_MODEL_ERR, "Error: HardSwishLayerParam is nil");
    }
    if (inputs.empty() || outputs.empty()) {
        return Status(KRNERR_LAYER_ERR, "layer's inputs size must >= 1");
    }
    Blob* x0 = inputs[0];
    // With one input the gate is computed from the same blob that it multiplies.
    Blob* x1 = inputs.size() >= 2 ? inputs[1] : inputs[0];
    Blob* y  = outputs[0];
    for (Blob* blob : {x0, x1, y}) {
        if (blob->GetBlobDesc().data_type != DATA_TYPE_FLOAT) {
            return Status(KRNERR_PARAM_ERR, "Error: CpuHardSwishLayerAcc datatype not support ");
        }
    }
    // This is worked out before the operand checks because an empty output makes empty operands
    // acceptable. The rank limit applies in either case.
    const bool output_empty = DimsVectorUtils::Count(y->GetBlobDesc().dims) <= 0;
    for (Blob* blob : {x0, x1, y}) {
        // Only four dims are walked, and an empty operand has nothing to read.
        if (blob->GetBlobDesc().dims.size() > 4 ||
            (!output_empty && DimsVectorUtils::Count(blob->GetBlobDesc().dims) <= 0)) {
            LOGE("Error: CpuHardSwishLayerAcc supports non-empty blobs of rank 4 at most\n");
            return Status(KRNERR_PARAM_ERR, "Error: CpuHardSwishLayerAcc supports non-empty blobs of rank 4 at most");
        }
    }
    // Leaving here means that below this point every operand has at least one element and can be
    // read.
    if (output_empty) {
        return Status();
    }
    const DimsVector d0 = Pad4(x0->GetBlobDesc().dims);
    const DimsVector d1 = Pad4(x1->GetBlobDesc().dims);
    const DimsVector dy = Pad4(y->GetBlobDesc().dims);
    const float* in0    = BlobData<float>(x0);
    const float* in1    = BlobData<float>(x1);
    float* out          = BlobData<float>(y);
    auto offset = [](const DimsVector& d, int n, int c, int h, int w) {
        // Each index is held at the operand's last entry, so an extent of 1 repeats along that
        // dim. With d = {1, 3, 1, 1}, output index (1, 2, 4, 5) becomes (0, 2, 0, 0) and the
        // offset is 2. The earlier refusal of empty operands keeps d - 1 from going below 0.
        n = n < d[0] ? n : d[0] - 1;
        c = c < d[1] ? c : d[1] - 1;
        h = h < d[2] ? h : d[2] - 1;
        w = w < d[3] ? w : d[3] - 1;
        return ((n * d[1] + c) * d[2] + h) * d[3] + w;
    };
    // The loops visit the output in row-major order, so a running counter replaces a computed
    // offset.
    int o = 0;
    for (int n = 0; n < dy[0]; ++n) {
        for (int c = 0; c < dy[1]; ++c) {
            for (int h = 0; h < dy[2]; ++h) {
                for (int w = 0; w < dy[3]; ++w) {
                    const float a = in0[offset(d0, n, c, h, w)];
                    // With alpha 0.2 and beta 0.5, an x1 of 1 gives 0.7, which passes the clamp
                    // unchanged, while an x1 of 5 gives 1.5 and is held at 1.
                    const float b = in1[offset(d1, n, c, h, w)] * param->alpha + param->beta;
                    // A closed gate gives 0 even for an infinite a.
                    out[o++] = ZeroFactorProduct(a, std::max(0.0f, std::min(1.0f, b)));
                }
            }
        }
    }
    return Status();
}

REGISTER_CPU_ACC(CpuReluLayerAcc, LAYER_RELU);
REGISTER_CPU_ACC(CpuRelu6LayerAcc, LAYER_RELU6);
REGISTER_CPU_ACC(CpuGeluLayerAcc, LAYER_GELU);
REGISTER_CPU_ACC(CpuHardSwishLayerAcc, LAYER_HARDSWISH);

}  // namespace krni
