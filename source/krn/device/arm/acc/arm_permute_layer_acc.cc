#include "krn/device/arm/acc/arm_permute_layer_acc.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "krn/core/macro.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/permute_layer_param.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

// dst (dense, row-major over out_dims) gets src's element at the sum of the
// output index times src_steps, one step per output axis. An odometer walks
// the outer axes once; the innermost axis is one strided (or plain) run.
// index is the odometer's scratch, out_dims.size() entries.
void PermuteWords(const uint32_t* src, uint32_t* dst, const DimsVector& out_dims, const std::vector<int64_t>& steps,
                  int* index) {
    const int rank = static_cast<int>(out_dims.size());
    if (DimsVectorUtils::CheckedCount(out_dims) <= 0) {
        return;
    }
    if (rank == 0) {
        dst[0] = src[0];
        return;
    }
    const int64_t inner = out_dims[rank - 1];
    const int64_t inner_step = steps[rank - 1];
    std::fill(index, index + rank, 0);
    int64_t offset = 0;
    for (;;) {
        const uint32_t* from = src + offset;
        if (inner_step == 1) {
            std::memcpy(dst, from, inner * sizeof(uint32_t));
        } else {
            for (int64_t j = 0; j < inner; ++j) {
                dst[j] = from[j * inner_step];
            }
        }
        dst += inner;
        int k = rank - 2;
        for (; k >= 0; --k) {
            offset += steps[k];
            if (++index[k] < out_dims[k]) {
                break;
            }
            offset -= steps[k] * out_dims[k];
            index[k] = 0;
        }
        if (k < 0) {
            return;
        }
    }
}

// Source step of every output axis; empty unless orders is a permutation
// whose output dims match the input's.
std::vector<int64_t> PermuteSteps(const DimsVector& in_dims, const DimsVector& out_dims,
                                  const std::vector<int>& orders) {
    const size_t rank = in_dims.size();
    if (orders.size() != rank || out_dims.size() != rank) {
        return {};
    }
    std::vector<int64_t> in_steps(rank, 1);
    for (size_t k = rank; k-- > 1;) {
        in_steps[k - 1] = in_steps[k] * in_dims[k];
    }
    std::vector<bool> seen(rank, false);
    std::vector<int64_t> steps(rank);
    for (size_t k = 0; k < rank; ++k) {
        const int axis = orders[k];
        if (axis < 0 || axis >= static_cast<int>(rank) || seen[axis] || out_dims[k] != in_dims[axis]) {
            return {};
        }
        seen[axis] = true;
        steps[k] = in_steps[axis];
    }
    return steps;
}

}  // namespace

ArmPermuteLayerAcc::~ArmPermuteLayerAcc() = default;

Status ArmPermuteLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<PermuteLayerParam*>(param_);
    if (!param || inputs.empty() || outputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    const bool packed = inputs[0]->GetBlobDesc().data_format != DATA_FORMAT_NCHW;
    Blob* input = inputs[0];
    Blob* output = outputs[0];
    if (packed) {
        RETURN_ON_NEQ(AllocConvertBuffer(inputs, outputs), KRN_OK);
        input = nchw_blob_in_[0].get();
        output = nchw_blob_out_[0].get();
    }
    const DimsVector& in_dims = input->GetBlobDesc().dims;
    const DimsVector& out_dims = output->GetBlobDesc().dims;
    // The source index stays inside the input only for a true permutation.
    if (steps_.size() != in_dims.size() || in_dims != steps_in_dims_ || out_dims != steps_out_dims_ ||
        param->orders != steps_orders_) {
        steps_ = PermuteSteps(in_dims, out_dims, param->orders);
        steps_in_dims_ = in_dims;
        steps_out_dims_ = out_dims;
        steps_orders_ = param->orders;
        index_.assign(in_dims.size(), 0);
    }
    if (steps_.size() != in_dims.size() || DimsVectorUtils::CheckedCount(in_dims) < 0) {
        LOGE("Permute param got wrong size.\n");
        return Status(KRNERR_PARAM_ERR, "Permute param got wrong size");
    }
    const DataType data_type = outputs[0]->GetBlobDesc().data_type;
    if (data_type != DATA_TYPE_FLOAT && data_type != DATA_TYPE_INT32) {
        LOGE("ArmPermuteLayerAcc::DoForward not supported dtype: %d", static_cast<int>(data_type));
        return Status(KRNERR_PARAM_ERR, "Arm permute layer got wrong dtype");
    }
    const bool words = data_type == DATA_TYPE_INT32;
    if (packed) {
        words ? UnPackInputs<int32_t>(inputs) : UnPackInputs<float>(inputs);
    }
    // Float and int32 move alike as 32-bit words.
    PermuteWords(reinterpret_cast<const uint32_t*>(GetBlobHandlePtr(input->GetHandle())),
                 reinterpret_cast<uint32_t*>(GetBlobHandlePtr(output->GetHandle())), out_dims, steps_, index_.data());
    if (packed) {
        words ? PackOutputs<int32_t>(outputs) : PackOutputs<float>(outputs);
    }
    return Status();
}

REGISTER_ARM_ACC(ArmPermuteLayerAcc, LAYER_PERMUTE);
REGISTER_ARM_LAYOUT(LAYER_PERMUTE, DATA_FORMAT_NC4HW4);
REGISTER_ARM_LAYOUT(LAYER_PERMUTE, DATA_FORMAT_NCHW);

bool ArmPermuteLayerAcc::DataTypeSupported(DataType data_type) {
    // What DoForward moves: quantised int8 is refused when the instance is
    // made, naming the layer, not at every forward.
    return data_type == DATA_TYPE_FLOAT || data_type == DATA_TYPE_INT32;
}

}  // namespace krni
