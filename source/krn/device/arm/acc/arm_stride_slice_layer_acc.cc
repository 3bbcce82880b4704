#include "krn/device/arm/acc/arm_stride_slice_layer_acc.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "krn/core/macro.h"
#include "krn/device/arm/acc/arm_acc_utils.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/stride_slice_layer_param.h"
#include "krn/layer/slice_rule.h"
#include "krn/utils/data_type_utils.h"

namespace krni {

namespace {

constexpr int kMaxSliceRank = 8;

// Per-axis walk of a slice (outermost first) and the packed steps, in words,
// of the axes after the channel axis.
struct PackedSlice {
    int rank = 0;
    int64_t begin[kMaxSliceRank] = {};
    int64_t stride[kMaxSliceRank] = {};
    int64_t count[kMaxSliceRank] = {};
    int64_t in_step[kMaxSliceRank] = {};
    int64_t out_step[kMaxSliceRank] = {};
};

// The axes after the channel axis, from axis k on; `lanes` words per element
// (4 for whole channel blocks, 1 for a single lane). The rank never exceeds
// kMaxSliceRank (SliceRefusal); the test says so where the recursion indexes
// the per-axis arrays, so that no axis past them is ever read.
void SliceSpatial(const PackedSlice& g, int k, const uint32_t* src, uint32_t* dst, int lanes) {
    if (k >= g.rank || k >= kMaxSliceRank) {
        std::memcpy(dst, src, lanes * sizeof(uint32_t));
        return;
    }
    const uint32_t* first = src + g.begin[k] * g.in_step[k];
    const int64_t src_step = g.stride[k] * g.in_step[k];
    if (k < g.rank - 1) {
        for (int64_t j = 0; j < g.count[k]; ++j) {
            SliceSpatial(g, k + 1, first + j * src_step, dst + j * g.out_step[k], lanes);
        }
        return;
    }
    if (lanes == 4 && src_step == 4) {
        std::memcpy(dst, first, g.count[k] * 4 * sizeof(uint32_t));
        return;
    }
    for (int64_t j = 0; j < g.count[k]; ++j) {
        for (int l = 0; l < lanes; ++l) {
            dst[j * 4 + l] = first[j * src_step + l];
        }
    }
}

// Copies the slice walk (outermost first, every source inside the input)
// from the packed input to the packed output, out[k] elements along axis k,
// as four-byte words (float or int32). A blob of one dim is packed as N
// items of one channel, a scalar as one.
Status SlicePacked(Blob* input, Blob* output, const SliceWalk& walk) {
    DimsVector in = input->GetBlobDesc().dims;
    DimsVector out = output->GetBlobDesc().dims;
    // The shape step made the output of the walk's dims; a record that
    // changed since (a reshape not yet run) is not read past the input.
    if (walk.output_dims != out || !SliceStaysInside(in, out, walk.begins, walk.strides)) {
        return Status(KRNERR_MODEL_ERR, "Error: StrideSliceLayerParam not support!");
    }
    std::vector<int> begins = walk.begins, strides = walk.strides;
    // A blob of fewer than two dims (a scalar too) is read as one of a
    // single channel, which the packed layout keeps it as.
    while (in.size() < 2) {
        in.push_back(1);
        out.push_back(1);
        begins.push_back(0);
        strides.push_back(1);
    }
    PackedSlice g;
    g.rank = static_cast<int>(in.size());
    for (int k = 0; k < g.rank; ++k) {
        g.begin[k] = begins[k];
        g.stride[k] = strides[k];
        g.count[k] = out[k];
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
    // Words of one channel block, and of one batch item.
    const int64_t in_batch = (in[1] + 3) / 4 * in_plane;
    const int64_t out_batch = (out[1] + 3) / 4 * out_plane;
    const uint32_t* src = reinterpret_cast<const uint32_t*>(GetBlobHandlePtr(input->GetHandle()));
    uint32_t* dst = reinterpret_cast<uint32_t*>(GetBlobHandlePtr(output->GetHandle()));
    const bool whole_blocks = g.stride[1] == 1 && g.begin[1] % 4 == 0 && g.count[1] % 4 == 0;
    for (int64_t n = 0; n < g.count[0]; ++n) {
        const uint32_t* src_n = src + (g.begin[0] + n * g.stride[0]) * in_batch;
        uint32_t* dst_n = dst + n * out_batch;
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

// What the packed kernel cannot slice, or "": other element types than float
// and int32, ranks past kMaxSliceRank, an output of another rank.
std::string SliceRefusal(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (inputs.empty() || outputs.empty()) {
        return "";
    }
    const BlobDesc& in = inputs[0]->GetBlobDesc();
    const BlobDesc& out = outputs[0]->GetBlobDesc();
    if (out.data_type != DATA_TYPE_FLOAT && out.data_type != DATA_TYPE_INT32) {
        const std::string name = DataTypeUtils::GetDataTypeString(out.data_type);
        return "slices " + (name.empty() ? "data type " + std::to_string(out.data_type) : name) + " data";
    }
    if (in.dims.size() > kMaxSliceRank || in.dims.size() != out.dims.size()) {
        return "slices an input of " + std::to_string(in.dims.size()) + " dims into " +
               std::to_string(out.dims.size());
    }
    return "";
}

// What the packed device lacks, refused when the instance is made or reshaped
// (DoForward names a missing record or blob).
Status RefuseSlice(const char* kind, const LayerParam* param, const std::vector<Blob*>& inputs,
                   const std::vector<Blob*>& outputs) {
    const std::string what = param ? SliceRefusal(inputs, outputs) : std::string();
    return what.empty() ? Status() : ArmKernelRefusal(kind, param->name, what);
}

}  // namespace

ArmStrideSliceLayerAcc::~ArmStrideSliceLayerAcc() = default;

Status ArmStrideSliceLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(ArmLayerAcc::Reshape(inputs, outputs), KRN_OK);
    return RefuseSlice("StridedSlice", param_, inputs, outputs);
}

Status ArmStrideSliceLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<StrideSliceLayerParam*>(param_);
    if (!param) {
        LOGE("Error: StrideSliceLayerParam is nil\n");
        return Status(KRNERR_MODEL_ERR, "Error: StrideSliceLayerParam is nil");
    }
    const Status unsupported(KRNERR_MODEL_ERR, "Error: StrideSliceLayerParam not support!");
    RETURN_ON_NEQ(RefuseSlice("StridedSlice", param, inputs, outputs), KRN_OK);
    const DimsVector* reference = inputs.size() >= 2 ? &inputs[1]->GetBlobDesc().dims : nullptr;
    SliceWalk walk;
    if (StrideSliceWalk(*param, inputs[0]->GetBlobDesc().dims, reference, &walk) != KRN_OK) {
        return unsupported;
    }
    return SlicePacked(inputs[0], outputs[0], walk);
}

ArmStrideSliceV2LayerAcc::~ArmStrideSliceV2LayerAcc() = default;

Status ArmStrideSliceV2LayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(ArmLayerAcc::Reshape(inputs, outputs), KRN_OK);
    return RefuseSlice("StridedSliceV2", param_, inputs, outputs);
}

Status ArmStrideSliceV2LayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<StrideSliceV2LayerParam*>(param_);
    if (!param) {
        LOGE("Error: StrideSliceV2LayerParam is nil\n");
        return Status(KRNERR_MODEL_ERR, "Error: StrideSliceV2LayerParam is nil");
    }
    RETURN_ON_NEQ(RefuseSlice("StridedSliceV2", param, inputs, outputs), KRN_OK);
    SliceWalk walk;
    RETURN_ON_NEQ(StrideSliceV2Walk(*param, inputs[0]->GetBlobDesc().dims, &walk), KRN_OK);
    return SlicePacked(inputs[0], outputs[0], walk);
}

REGISTER_ARM_ACC(ArmStrideSliceLayerAcc, LAYER_STRIDED_SLICE);
REGISTER_ARM_LAYOUT(LAYER_STRIDED_SLICE, DATA_FORMAT_NC4HW4);
REGISTER_ARM_ACC(ArmStrideSliceV2LayerAcc, LAYER_STRIDED_SLICE_V2);
REGISTER_ARM_LAYOUT(LAYER_STRIDED_SLICE_V2, DATA_FORMAT_NC4HW4);

bool ArmStrideSliceLayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_INT32 || ArmLayerAcc::DataTypeSupported(data_type);
}

bool ArmStrideSliceV2LayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_INT32 || ArmLayerAcc::DataTypeSupported(data_type);
}

}  // namespace krni
