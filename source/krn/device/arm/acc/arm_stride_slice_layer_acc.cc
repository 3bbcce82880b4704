#include "krn/device/arm/acc/arm_stride_slice_layer_acc.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "krn/core/macro.h"
#include "krn/device/arm/acc/arm_acc_utils.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/stride_slice_layer_param.h"
#include "krn/utils/dims_function_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

constexpr int kMaxSliceRank = 5;

// Per-axis walk of a slice (outermost first) and the packed steps, in floats,
// of the axes after the channel axis.
struct PackedSlice {
    int rank = 0;
    int64_t begin[kMaxSliceRank] = {};
    int64_t stride[kMaxSliceRank] = {};
    int64_t count[kMaxSliceRank] = {};
    int64_t in_step[kMaxSliceRank] = {};
    int64_t out_step[kMaxSliceRank] = {};
};

// Indices from begin while below end (stride > 0) or above it (stride < 0).
int64_t StepCount(int64_t begin, int64_t end, int64_t stride) {
    if (stride > 0) {
        return end > begin ? (end - begin + stride - 1) / stride : 0;
    }
    return begin > end ? (begin - end - stride - 1) / -stride : 0;
}

// The axes after the channel axis, from axis k on; `lanes` floats per element
// (4 for whole channel blocks, 1 for a single lane). The rank never exceeds
// kMaxSliceRank (SliceRankSupported); the test says so where the recursion
// indexes the per-axis arrays, so that no axis past them is ever read.
void SliceSpatial(const PackedSlice& g, int k, const float* src, float* dst, int lanes) {
    if (k >= g.rank || k >= kMaxSliceRank) {
        std::memcpy(dst, src, lanes * sizeof(float));
        return;
    }
    const float* first = src + g.begin[k] * g.in_step[k];
    const int64_t src_step = g.stride[k] * g.in_step[k];
    if (k < g.rank - 1) {
        for (int64_t j = 0; j < g.count[k]; ++j) {
            SliceSpatial(g, k + 1, first + j * src_step, dst + j * g.out_step[k], lanes);
        }
        return;
    }
    if (lanes == 4 && src_step == 4) {
        std::memcpy(dst, first, g.count[k] * 4 * sizeof(float));
        return;
    }
    for (int64_t j = 0; j < g.count[k]; ++j) {
        for (int l = 0; l < lanes; ++l) {
            dst[j * 4 + l] = first[j * src_step + l];
        }
    }
}

// Copies the slice given per axis (outermost first, begins inside the axis)
// from the packed input to the packed output.
Status SlicePackedFloat(Blob* input, Blob* output, const std::vector<int>& begin, const std::vector<int>& end,
                        const std::vector<int>& stride) {
    if (output->GetBlobDesc().data_type != DATA_TYPE_FLOAT) {
        return Status(KRNERR_LAYER_ERR, "NO IMPLEMENT FOR int8/bfp16 StrideSlice, in todo list");
    }
    const DimsVector& in = input->GetBlobDesc().dims;
    const DimsVector& out = output->GetBlobDesc().dims;
    PackedSlice g;
    g.rank = static_cast<int>(in.size());
    for (int k = 0; k < g.rank; ++k) {
        g.begin[k] = begin[k];
        g.stride[k] = stride[k];
        g.count[k] = std::min<int64_t>(StepCount(begin[k], end[k], stride[k]), out[k]);
        if (g.count[k] <= 0) {
            return Status();
        }
    }
    int64_t in_plane = 4, out_plane = 4;
    for (int k = g.rank - 1; k >= 2; --k) {
        g.in_step[k] = in_plane;
        g.out_step[k] = out_plane;
        in_plane *= in[k];
        out_plane *= out[k];
    }
    // Floats of one channel block, and of one batch item.
    const int64_t in_batch = (in[1] + 3) / 4 * in_plane;
    const int64_t out_batch = (out[1] + 3) / 4 * out_plane;
    const float* src = reinterpret_cast<const float*>(GetBlobHandlePtr(input->GetHandle()));
    float* dst = reinterpret_cast<float*>(GetBlobHandlePtr(output->GetHandle()));
    const bool whole_blocks = g.stride[1] == 1 && g.begin[1] % 4 == 0 && g.count[1] % 4 == 0;
    for (int64_t n = 0; n < g.count[0]; ++n) {
        const float* src_n = src + (g.begin[0] + n * g.stride[0]) * in_batch;
        float* dst_n = dst + n * out_batch;
        if (whole_blocks) {
            for (int64_t b = 0; b < g.count[1] / 4; ++b) {
                SliceSpatial(g, 2, src_n + (g.begin[1] / 4 + b) * in_plane, dst_n + b * out_plane, 4);
            }
            continue;
        }
        for (int64_t c = 0; c < g.count[1]; ++c) {
            const int64_t ci = g.begin[1] + c * g.stride[1];
            SliceSpatial(g, 2, src_n + ci / 4 * in_plane + ci % 4, dst_n + c / 4 * out_plane + c % 4, 1);
        }
    }
    return Status();
}

bool SliceRankSupported(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (inputs.empty() || outputs.empty()) {
        return false;
    }
    const size_t rank = outputs[0]->GetBlobDesc().dims.size();
    return rank >= 2 && rank <= kMaxSliceRank && rank == inputs[0]->GetBlobDesc().dims.size();
}

// What the packed device lacks, when the instance is made or reshaped: a
// rank outside 2 .. kMaxSliceRank (DoForward names a missing record or blob).
Status SliceRankRefusal(const char* kind, const LayerParam* param, const std::vector<Blob*>& inputs,
                        const std::vector<Blob*>& outputs) {
    if (!param || inputs.empty() || outputs.empty() || SliceRankSupported(inputs, outputs)) {
        return Status();
    }
    const size_t rank = inputs[0]->GetBlobDesc().dims.size();
    return ArmKernelRefusal(kind, param->name,
                            "slices an input of " + std::to_string(rank) + (rank == 1 ? " dim" : " dims"));
}

}  // namespace

ArmStrideSliceLayerAcc::~ArmStrideSliceLayerAcc() = default;

Status ArmStrideSliceLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(ArmLayerAcc::Reshape(inputs, outputs), KRN_OK);
    return SliceRankRefusal("StridedSlice", param_, inputs, outputs);
}

Status ArmStrideSliceLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<StrideSliceLayerParam*>(param_);
    if (!param) {
        LOGE("Error: StrideSliceLayerParam is nil\n");
        return Status(KRNERR_MODEL_ERR, "Error: StrideSliceLayerParam is nil");
    }
    const Status unsupported(KRNERR_MODEL_ERR, "Error: StrideSliceLayerParam not support!");
    if (!SliceRankSupported(inputs, outputs)) {
        return unsupported;
    }
    const DimsVector& dims = inputs[0]->GetBlobDesc().dims;
    const size_t rank = dims.size();
    if (param->begins.size() != rank || param->ends.size() != rank || param->strides.size() != rank) {
        return unsupported;
    }
    // Stored innermost first.
    std::vector<int> begins(param->begins.rbegin(), param->begins.rend());
    std::vector<int> ends(param->ends.rbegin(), param->ends.rend());
    std::vector<int> strides(param->strides.rbegin(), param->strides.rend());
    for (size_t k = 0; k < rank; ++k) {
        const int d = dims[k];
        if (begins[k] < 0) begins[k] += d;
        if (ends[k] == 0) {
            ends[k] = d;
        } else if (ends[k] < 0) {
            ends[k] += d;
        }
        // Only positions inside the axis may be read.
        ends[k] = std::clamp(ends[k], 0, d);
        if (begins[k] < 0 || begins[k] >= d || strides[k] < 1) {
            return unsupported;
        }
    }
    return SlicePackedFloat(inputs[0], outputs[0], begins, ends, strides);
}

ArmStrideSliceV2LayerAcc::~ArmStrideSliceV2LayerAcc() = default;

Status ArmStrideSliceV2LayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(ArmLayerAcc::Reshape(inputs, outputs), KRN_OK);
    return SliceRankRefusal("StridedSliceV2", param_, inputs, outputs);
}

Status ArmStrideSliceV2LayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<StrideSliceV2LayerParam*>(param_);
    if (!param) {
        LOGE("Error: StrideSliceV2LayerParam is nil\n");
        return Status(KRNERR_MODEL_ERR, "Error: StrideSliceV2LayerParam is nil");
    }
    if (!SliceRankSupported(inputs, outputs)) {
        return Status(KRNERR_MODEL_ERR, "Error: StrideSliceV2LayerParam not support!");
    }
    const DimsVector& dims = inputs[0]->GetBlobDesc().dims;
    DimsVector begins = param->begins;
    DimsVector ends = param->ends;
    Status status;
    DimsFunctionUtils::StrideSlice(dims, begins, ends, param->strides, param->axes, &status);
    RETURN_ON_NEQ(status, KRN_OK);
    const int rank = static_cast<int>(dims.size());
    std::vector<int> begin(rank, 0), end(dims.begin(), dims.end()), stride(rank, 1);
    for (size_t j = 0; j < param->axes.size(); ++j) {
        const int axis = param->axes[j] < 0 ? param->axes[j] + rank : param->axes[j];
        if (axis < 0 || axis >= rank) {
            continue;
        }
        begin[axis] = begins[j];
        end[axis] = ends[j];
        stride[axis] = param->strides[j];
    }
    return SlicePackedFloat(inputs[0], outputs[0], begin, end, stride);
}

REGISTER_ARM_ACC(ArmStrideSliceLayerAcc, LAYER_STRIDED_SLICE);
REGISTER_ARM_LAYOUT(LAYER_STRIDED_SLICE, DATA_FORMAT_NC4HW4);
REGISTER_ARM_ACC(ArmStrideSliceV2LayerAcc, LAYER_STRIDED_SLICE_V2);
REGISTER_ARM_LAYOUT(LAYER_STRIDED_SLICE_V2, DATA_FORMAT_NC4HW4);

}  // namespace krni
