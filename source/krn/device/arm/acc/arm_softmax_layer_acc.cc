/*
 * Runs softmax one batch image at a time on plain float planes. DoForward checks the record, axis
 * and types, splits the dims around the axis into outer, len and inner, and picks a kernel:
 * SoftmaxRows for contiguous rows, SoftmaxSlices otherwise. Plain float blobs go to the kernel
 * directly; packed or bfloat16 ones are first expanded into a scratch plane, and the result is
 * packed or truncated back from a second one. AxisOf is shared with Reshape, so both refuse the
 * same axes.
 */
#include "krn/device/arm/acc/arm_softmax_layer_acc.h"

#include <cmath>
#include <cstdint>

#include "krn/core/macro.h"
#include "krn/device/arm/acc/KRNVector.h"
#include "krn/device/arm/acc/arm_acc_utils.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/softmax_layer_param.h"
#include "krn/utils/bfp16.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/utils/softmax_top.h"

namespace krni {

namespace {

// Rows of `len` contiguous values: one maximum, one reciprocal per row.
void SoftmaxRows(const float* src, float* dst, int64_t rows, int64_t len) {
    for (int64_t r = 0; r < rows; ++r) {
        const float* x = src + r * len;
        float* y = dst + r * len;
        float m = x[0];
        for (int64_t i = 1; i < len; ++i) {
            // A NaN past x[0] fails this comparison and is not taken as the maximum, but it still
            // makes the sum, and so the whole row, NaN below.
            m = x[i] > m ? x[i] : m;
        }
        // With an infinite maximum, x[i] - m would be inf - inf, which is NaN, so such rows leave
        // the normal path here.
        if (SoftmaxTopIsInfinite(m)) {
            SoftmaxOfInfiniteTop(
                static_cast<size_t>(len), [&](size_t i) { return x[i]; }, [&](size_t i, float v) { y[i] = v; }, false);
            continue;
        }
        float sum = 0.0f;
        for (int64_t i = 0; i < len; ++i) {
            // Subtracting the maximum keeps the exponents at or below 0, so exp cannot overflow.
            // For {1000, 1000} a plain exp(1000) is infinite in float, while exp(0) + exp(0) = 2
            // gives 0.5 each.
            y[i] = std::exp(x[i] - m);
            sum += y[i];
        }
        // The maximum itself contributes exp(0) = 1, so a row of finite values has a sum of at
        // least 1 and the division is defined.
        const float inv = 1.0f / sum;
        for (int64_t i = 0; i < len; ++i) {
            y[i] *= inv;
        }
    }
}

// Slices of `inner` contiguous values at stride inner, `len` per outer index;
// max and sum hold inner values each.
void SoftmaxSlices(const float* src, float* dst, int64_t outer, int64_t len, int64_t inner, float* max, float* sum) {
    SoftmaxHeldColumns held;
    for (int64_t o = 0; o < outer; ++o) {
        const float* x = src + o * len * inner;
        float* y = dst + o * len * inner;
        for (int64_t q = 0; q < inner; ++q) {
            max[q] = x[q];
            sum[q] = 0.0f;
        }
        // Slice 0 has already seeded max, so the scan starts at 1. The loops go slice by slice,
        // not column by column, to read memory in order: with inner 4, element q = 1 of slice 2 is
        // x[9].
        for (int64_t k = 1; k < len; ++k) {
            for (int64_t q = 0; q < inner; ++q) {
                const float v = x[k * inner + q];
                max[q] = v > max[q] ? v : max[q];
            }
        }
        // Has to come before the exp loop, which writes y: were y the same memory as x, the inputs
        // would be gone afterwards. Columns with an infinite maximum are the ones the subtraction
        // below turns into NaN.
        held.Hold(x, max, len, inner, false);
        for (int64_t k = 0; k < len; ++k) {
            for (int64_t q = 0; q < inner; ++q) {
                y[k * inner + q] = std::exp(x[k * inner + q] - max[q]);
                sum[q] += y[k * inner + q];
            }
        }
        for (int64_t k = 0; k < len; ++k) {
            for (int64_t q = 0; q < inner; ++q) {
                y[k * inner + q] /= sum[q];
            }
        }
        // Comes after the division, so that the values it puts into y are not divided by sum
        // again.
        held.Write(y);
    }
}

}  // namespace

ArmSoftmaxLayerAcc::~ArmSoftmaxLayerAcc() = default;

Status ArmSoftmaxLayerAcc::AxisOf(const SoftmaxLayerParam& param, const DimsVector& dims, int* axis) {
    const int rank = static_cast<int>(dims.size());
    // The layer refuses such an axis first; a wrapped one would index another dim.
    if (param.axis < -rank || param.axis >= rank) {
        LOGE("Error: softmax axis %d is invalid for rank %d\n", param.axis, rank);
        return Status(KRNERR_PARAM_ERR, "softmax axis is invalid");
    }
    // The worker runs batch by batch (the only axis of a rank-1 blob too).
    *axis = param.axis < 0 ? param.axis + rank : param.axis;
    // Both 0 and -rank end here. A rank-1 blob has no other axis and a rank-0 one fails the range
    // check, so after a success dims has at least two entries and DoForward may read dims[1].
    if (*axis == 0) {
        LOGE("ARM Softmax not support axis = 0\n");
        return Status(KRNERR_LAYER_ERR, "ARM Softmax not support axis = 0");
    }
    return Status();
}

Status ArmSoftmaxLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(ArmLayerAcc::Reshape(inputs, outputs), KRN_OK);
    auto* param = dynamic_cast<SoftmaxLayerParam*>(param_);
    if (!param || outputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    int axis = 0;
    // Only the status matters here; the axis is worked out again in DoForward from the dims of
    // that moment.
    return AxisOf(*param, outputs[0]->GetBlobDesc().dims, &axis);
}

Status ArmSoftmaxLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<SoftmaxLayerParam*>(param_);
    if (!param || inputs.empty() || outputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    const DimsVector& dims = outputs[0]->GetBlobDesc().dims;
    int axis = 0;
    RETURN_ON_NEQ(AxisOf(*param, dims, &axis), KRN_OK);
    const BlobDesc& in_desc = inputs[0]->GetBlobDesc();
    const DataType data_type = in_desc.data_type;
    if ((data_type != DATA_TYPE_FLOAT && data_type != DATA_TYPE_BFP16) ||
        outputs[0]->GetBlobDesc().data_type != data_type) {
        // When the two types differ, the output's is the one named.
        return ArmDataTypeRefused("Softmax", data_type == outputs[0]->GetBlobDesc().data_type
                                                 ? data_type
                                                 : outputs[0]->GetBlobDesc().data_type);
    }
    const bool packed = in_desc.data_format != DATA_FORMAT_NCHW;
    const bool bf16 = data_type == DATA_TYPE_BFP16;
    const int64_t batch = dims[0];
    const int64_t channels = dims[1];
    const int64_t hw = DimsVectorUtils::Count(dims, 2);
    // Batch is left out because the loop below handles it. For dims {2, 3, 4, 5} and axis 2, outer
    // is 3, len 4 and inner 5, which together make the plane of 60 values.
    const int64_t outer = DimsVectorUtils::Count(dims, 1, axis);
    const int64_t len = dims[axis];
    const int64_t inner = DimsVectorUtils::Count(dims, axis + 1);
    const int64_t plane = channels * hw;
    // Past this point no dim after the batch is 0, which the kernels rely on when they read slice
    // 0 as the first maximum.
    if (batch <= 0 || plane <= 0) {
        return Status();
    }
    // Distance between batch images in elements, the same for input and output. With 3 channels
    // and hw 20 a packed image takes 80 elements, while the scratch planes hold just the 60 real
    // ones.
    const int64_t stride = (packed ? (channels + 3) / 4 * 4 : channels) * hw;
    const bool direct = !packed && !bf16;
    void* src_planes = nullptr;
    void* dst_planes = nullptr;
    void* max = nullptr;
    void* sum = nullptr;
    // Rows of 3 values or fewer take SoftmaxSlices with inner 1. It divides by the sum where
    // SoftmaxRows multiplies by a reciprocal, so the last bit may differ between the two.
    const bool rows = inner == 1 && len > 3;
    if (!direct) {
        // Scratch covers one batch image and is reused for the next. The slot numbers must differ,
        // since the buffers are in use at the same time.
        RETURN_ON_NEQ(ArmAccWorkspace(context_, plane * sizeof(float), 0, &src_planes), KRN_OK);
        RETURN_ON_NEQ(ArmAccWorkspace(context_, plane * sizeof(float), 1, &dst_planes), KRN_OK);
    }
    if (!rows) {
        RETURN_ON_NEQ(ArmAccWorkspace(context_, inner * sizeof(float), 2, &max), KRN_OK);
        RETURN_ON_NEQ(ArmAccWorkspace(context_, inner * sizeof(float), 3, &sum), KRN_OK);
    }
    const size_t esize = bf16 ? sizeof(bfp16_struct) : sizeof(float);
    const char* in = GetBlobHandlePtr(inputs[0]->GetHandle());
    char* out = GetBlobHandlePtr(outputs[0]->GetHandle());
    for (int64_t n = 0; n < batch; ++n) {
        // in and out are char pointers, so the element stride is scaled by esize: 2 bytes or 4
        // would otherwise land on the wrong image.
        const char* in_n = in + n * stride * esize;
        char* out_n = out + n * stride * esize;
        const float* x = reinterpret_cast<const float*>(in_n);
        float* y = reinterpret_cast<float*>(out_n);
        if (!direct) {
            // x and planes are the same buffer: the unpacking below fills it through planes, and
            // the kernel reads it through x.
            x = static_cast<float*>(src_planes);
            y = static_cast<float*>(dst_planes);
            float* planes = static_cast<float*>(src_planes);
            if (packed && bf16) {
                UnpackC4<bfp16_struct, float>(planes, reinterpret_cast<const bfp16_struct*>(in_n), hw, channels);
            } else if (packed) {
                UnpackC4<float, float>(planes, reinterpret_cast<const float*>(in_n), hw, channels);
            } else {
                // Plain bfloat16 already has the right order and needs only widening to float.
                const bfp16_struct* b = reinterpret_cast<const bfp16_struct*>(in_n);
                for (int64_t i = 0; i < plane; ++i) {
                    planes[i] = static_cast<float>(b[i]);
                }
            }
        }
        if (rows) {
            SoftmaxRows(x, y, outer, len);
        } else {
            SoftmaxSlices(x, y, outer, len, inner, static_cast<float*>(max), static_cast<float*>(sum));
        }
        // Mirrors the unpacking above. Plain float has no branch, because y already pointed into
        // the output blob.
        if (packed && bf16) {
            PackC4<float, bfp16_struct>(reinterpret_cast<bfp16_struct*>(out_n), y, hw, channels);
        } else if (packed) {
            PackC4<float, float>(reinterpret_cast<float*>(out_n), y, hw, channels);
        } else if (bf16) {
            bfp16_struct* b = reinterpret_cast<bfp16_struct*>(out_n);
            for (int64_t i = 0; i < plane; ++i) {
                b[i] = bfp16_struct(y[i]);
            }
        }
    }
    return Status();
}

// Has to agree with the type check in DoForward; a type accepted only here would pass creation and
// then fail at each run.
bool ArmSoftmaxLayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_FLOAT || data_type == DATA_TYPE_BFP16;
}

REGISTER_ARM_ACC(ArmSoftmaxLayerAcc, LAYER_SOFTMAX);
// Both layouts are registered, which is why DoForward reads the format from the input's
// descriptor.
REGISTER_ARM_LAYOUT(LAYER_SOFTMAX, DATA_FORMAT_NC4HW4);
REGISTER_ARM_LAYOUT(LAYER_SOFTMAX, DATA_FORMAT_NCHW);
REGISTER_ARM_BFP16(LAYER_SOFTMAX);

}  // namespace krni
