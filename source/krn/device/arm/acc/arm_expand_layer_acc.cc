#include "krn/device/arm/acc/arm_expand_layer_acc.h"

#include <cstdint>

#include "krn/core/macro.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/expand_layer_param.h"
#include "krn/utils/dims_function_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

constexpr int kExpandRank = 6;

// Six fixed loops over the padded output; a zero input step rereads the
// broadcast element.
template <typename W>
void ExpandWords(const W* src, W* dst, const int64_t (&dims)[kExpandRank], const int64_t (&in_step)[kExpandRank]) {
    for (int64_t i0 = 0; i0 < dims[0]; ++i0) {
        const W* s0 = src + i0 * in_step[0];
        for (int64_t i1 = 0; i1 < dims[1]; ++i1) {
            const W* s1 = s0 + i1 * in_step[1];
            for (int64_t i2 = 0; i2 < dims[2]; ++i2) {
                const W* s2 = s1 + i2 * in_step[2];
                for (int64_t i3 = 0; i3 < dims[3]; ++i3) {
                    const W* s3 = s2 + i3 * in_step[3];
                    for (int64_t i4 = 0; i4 < dims[4]; ++i4) {
                        const W* s4 = s3 + i4 * in_step[4];
                        const int64_t step = in_step[5];
                        for (int64_t i5 = 0; i5 < dims[5]; ++i5) {
                            *dst++ = s4[i5 * step];
                        }
                    }
                }
            }
        }
    }
}

Status ExpandDimsError() {
    return Status(KRNERR_PARAM_ERR, "expand param dims error");
}

}  // namespace

ArmExpandLayerAcc::~ArmExpandLayerAcc() = default;

Status ArmExpandLayerAcc::InferRuntimeOutputShape(const std::vector<Blob*>& inputs,
                                                  const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<ExpandLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    if (inputs.size() != 2 || outputs.empty()) {
        return Status();
    }
    if (inputs[1]->GetBlobDesc().data_type != DATA_TYPE_INT32) {
        return Status(KRNERR_PARAM_ERR, "Error: expand shape input must be int32");
    }
    const int count = DimsVectorUtils::Count(inputs[1]->GetBlobDesc().dims);
    const int* data = reinterpret_cast<const int*>(GetBlobHandlePtr(inputs[1]->GetHandle()));
    const std::vector<int> shape(data, data + (count > 0 ? count : 0));
    const DimsVector& in_dims = inputs[0]->GetBlobDesc().dims;
    const DimsVector dims = DimsFunctionUtils::Expand(in_dims, shape, nullptr);
    // Aligned right, every input extent must be 1 or the new extent.
    for (size_t k = 0; k < in_dims.size(); ++k) {
        const int out = dims[dims.size() - in_dims.size() + k];
        if (in_dims[k] != 1 && in_dims[k] != out) {
            return ExpandDimsError();
        }
    }
    param->shape = shape;
    outputs[0]->GetBlobDesc().dims = dims;
    return Status();
}

Status ArmExpandLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (inputs.empty() || outputs.empty()) {
        return ExpandDimsError();
    }
    const DimsVector& out_dims = outputs[0]->GetBlobDesc().dims;
    const DimsVector& in_dims = inputs[0]->GetBlobDesc().dims;
    if (out_dims.size() > kExpandRank) {
        return Status(KRNERR_MODEL_ERR, "arm expand only support dims <= 6");
    }
    const DataType data_type = outputs[0]->GetBlobDesc().data_type;
    if (data_type != DATA_TYPE_FLOAT && data_type != DATA_TYPE_BFP16) {
        return Status(KRNERR_MODEL_ERR, "blob type is unsupported");
    }
    if (in_dims.size() > out_dims.size() || DimsVectorUtils::CheckedCount(out_dims) < 0) {
        return ExpandDimsError();
    }
    // Both lists right-aligned in six entries; leading entries are 1 with step 0.
    int64_t dims[kExpandRank], in_step[kExpandRank];
    const int lead = kExpandRank - static_cast<int>(out_dims.size());
    const int in_lead = static_cast<int>(out_dims.size() - in_dims.size());
    int64_t step = 1;
    for (int k = kExpandRank - 1; k >= 0; --k) {
        const int axis = k - lead;
        dims[k] = axis >= 0 ? out_dims[axis] : 1;
        const int in_axis = axis - in_lead;
        const int64_t in_dim = in_axis >= 0 ? in_dims[in_axis] : 1;
        in_step[k] = in_dim == dims[k] ? step : 0;
        step *= in_dim;
    }
    const char* src = GetBlobHandlePtr(inputs[0]->GetHandle());
    char* dst = GetBlobHandlePtr(outputs[0]->GetHandle());
    if (data_type == DATA_TYPE_FLOAT) {
        ExpandWords(reinterpret_cast<const uint32_t*>(src), reinterpret_cast<uint32_t*>(dst), dims, in_step);
    } else {
        ExpandWords(reinterpret_cast<const uint16_t*>(src), reinterpret_cast<uint16_t*>(dst), dims, in_step);
    }
    return Status();
}

REGISTER_ARM_ACC(ArmExpandLayerAcc, LAYER_EXPAND);
REGISTER_ARM_LAYOUT(LAYER_EXPAND, DATA_FORMAT_NCHW);

}  // namespace krni
