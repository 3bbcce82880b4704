/*
 * Broadcasts an input to the output's dims by copying elements, with numpy-like right alignment of
 * the two shapes. InferRuntimeOutputShape settles the output dims when the shape arrives as a
 * second input, and DoForward then works from the dims the blobs carry. It gives each output axis
 * an input step, 0 where the input is repeated, and runs the innermost six axes in ExpandWords
 * while an index counts through any axes before them.
 */
#include "krn/device/arm/acc/arm_expand_layer_acc.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "krn/core/macro.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/expand_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/dims_function_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

constexpr int kExpandRank = 6;

// Six fixed loops over the innermost six dims of the output; a zero input
// step rereads the broadcast element.
template <typename W>
void ExpandWords(const W* src, W* dst, const int64_t (&dims)[kExpandRank], const int64_t (&in_step)[kExpandRank]) {
    // The output is written in sequence through dst, while each level derives its source pointer
    // from the one outside it, so a step of 0 makes the whole inner block repeat.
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
    // Without a second input whose values can be read, the dims already set on the output stand
    // and this is no error.
    if (inputs.size() != 2 || outputs.empty() || !HoldsValues(inputs[1])) {
        return Status();
    }
    if (inputs[1]->GetBlobDesc().data_type != DATA_TYPE_INT32) {
        return Status(KRNERR_PARAM_ERR, "Error: expand shape input must be int32");
    }
    const int count = DimsVectorUtils::Count(inputs[1]->GetBlobDesc().dims);
    const int* data = reinterpret_cast<const int*>(GetBlobHandlePtr(inputs[1]->GetHandle()));
    // A count of zero or less yields an empty shape list and reads nothing from data.
    const std::vector<int> shape(data, data + (count > 0 ? count : 0));
    const DimsVector& in_dims = inputs[0]->GetBlobDesc().dims;
    const DimsVector dims = DimsFunctionUtils::Expand(in_dims, shape, nullptr);
    // Aligned right, every input extent must be 1 or the new extent.
    for (size_t k = 0; k < in_dims.size(); ++k) {
        // For input [3, 1] and new dims [2, 3, 4], k = 0 compares 3 with dims[1] = 3, and k = 1
        // passes because its extent is 1.
        const int out = dims[dims.size() - in_dims.size() + k];
        if (in_dims[k] != 1 && in_dims[k] != out) {
            return ExpandDimsError();
        }
    }
    // Stored only after every extent has passed, so a refused shape leaves both the parameter and
    // the output dims as they were.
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
    const DataType data_type = outputs[0]->GetBlobDesc().data_type;
    if (data_type != DATA_TYPE_FLOAT && data_type != DATA_TYPE_INT32 && data_type != DATA_TYPE_BFP16) {
        return Status(KRNERR_MODEL_ERR, "blob type is unsupported");
    }
    const int64_t count = DimsVectorUtils::CheckedCount(out_dims);
    if (in_dims.size() > out_dims.size() || count < 0) {
        return ExpandDimsError();
    }
    // The index loop further down runs its body before it tests for the end, and an outer extent
    // of 0 would never equal the incremented index, so empty outputs must leave here.
    if (count == 0) {
        return Status();
    }
    // Both lists right-aligned in at least six entries; leading entries are 1
    // with step 0. The six innermost run in fixed loops, any before them
    // through an index.
    const int rank = std::max(kExpandRank, static_cast<int>(out_dims.size()));
    std::vector<int64_t> dims(rank), in_step(rank);
    const int lead = rank - static_cast<int>(out_dims.size());
    const int in_lead = static_cast<int>(out_dims.size() - in_dims.size());
    int64_t step = 1;
    for (int k = rank - 1; k >= 0; --k) {
        const int axis = k - lead;
        dims[k] = axis >= 0 ? out_dims[axis] : 1;
        const int in_axis = axis - in_lead;
        const int64_t in_dim = in_axis >= 0 ? in_dims[in_axis] : 1;
        // Input [3, 1] into [2, 3, 4] gives, from the last axis back, steps 0, 1 and 0: the 1 is
        // repeated four times, the 3 matches, and the absent axis counts as 1 against 2. Where
        // both extents are 1 the running step is stored, which has no effect because that index
        // stays 0.
        in_step[k] = in_dim == dims[k] ? step : 0;
        step *= in_dim;
    }
    const int outer = rank - kExpandRank;
    int64_t inner_dims[kExpandRank], inner_step[kExpandRank], block = 1;
    for (int k = 0; k < kExpandRank; ++k) {
        inner_dims[k] = dims[outer + k];
        inner_step[k] = in_step[outer + k];
        block *= inner_dims[k];
    }
    const char* src = GetBlobHandlePtr(inputs[0]->GetHandle());
    char* dst = GetBlobHandlePtr(outputs[0]->GetHandle());
    // Elements move as unsigned words of their own width, so float, int32 and bfloat16 bit
    // patterns arrive unchanged.
    const int64_t bytes = data_type == DATA_TYPE_BFP16 ? 2 : 4;
    std::vector<int64_t> index(outer, 0);
    // done is the output position in elements. For dims [2, 3, 4, 5, 6, 7, 8] one axis is outside,
    // block is 20160, and the two passes write from 0 and from 20160.
    for (int64_t done = 0;; done += block) {
        int64_t offset = 0;
        for (int k = 0; k < outer; ++k) {
            offset += index[k] * in_step[k];
        }
        if (bytes == 4) {
            ExpandWords(reinterpret_cast<const uint32_t*>(src) + offset, reinterpret_cast<uint32_t*>(dst) + done,
                        inner_dims, inner_step);
        } else {
            ExpandWords(reinterpret_cast<const uint16_t*>(src) + offset, reinterpret_cast<uint16_t*>(dst) + done,
                        inner_dims, inner_step);
        }
        int k = outer - 1;
        // Counts like an odometer: with outer extents [2, 3], index (0, 2) wraps its last digit
        // and carries to (1, 0).
        for (; k >= 0 && ++index[k] == dims[k]; --k) {
            index[k] = 0;
        }
        // k falls below 0 once every digit has wrapped, or at once when there are no outer axes,
        // so outputs of up to six dims take a single pass.
        if (k < 0) {
            break;
        }
    }
    return Status();
}

REGISTER_ARM_ACC(ArmExpandLayerAcc, LAYER_EXPAND);
REGISTER_ARM_LAYOUT(LAYER_EXPAND, DATA_FORMAT_NCHW);

// Adds int32 to what the base class accepts, since expanding only copies elements and does no
// arithmetic on them.
bool ArmExpandLayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_INT32 || ArmLayerAcc::DataTypeSupported(data_type);
}

}  // namespace krni
