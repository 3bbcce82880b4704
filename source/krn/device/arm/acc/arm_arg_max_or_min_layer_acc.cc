/*
 * Finds the index of the largest or smallest float along one axis and writes it as int32. The
 * forward step folds the input dims into three extents: before the axis, along it and after it.
 * One search loop then serves any rank and axis, with the direction fixed at compile time by a
 * template flag. Parameters and data types are checked before any blob memory is touched, and no
 * state is kept between calls.
 */
#include "krn/device/arm/acc/arm_arg_max_or_min_layer_acc.h"

#include <cstdint>

#include "krn/core/macro.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/arg_max_or_min_layer_param.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

// Strict comparisons: ties keep the lowest index and a NaN never wins.
template <bool kMax>
void ArgSearch(const float* src, int32_t* dst, int64_t outer, int64_t n, int64_t inner) {
    // With dims {2, 3, 4} and axis 1, outer is 2, n is 3 and inner is 4. For o = 1, i = 3 the
    // candidates sit at 12 + 3, 12 + 7 and 12 + 11, and the answer goes to dst[7].
    for (int64_t o = 0; o < outer; ++o) {
        const float* plane = src + o * n * inner;
        for (int64_t i = 0; i < inner; ++i) {
            // Index 0 is the starting holder, so the scan begins at 1; an axis of length 1 gives 0
            // without a comparison.
            int32_t best = 0;
            for (int64_t j = 1; j < n; ++j) {
                const float candidate = plane[j * inner + i];
                const float held = plane[best * inner + i];
                // For the values 3, 7, 7 the maximum search returns 1: the second 7 is not greater
                // than the one held.
                if (kMax ? candidate > held : held > candidate) {
                    best = static_cast<int32_t>(j);
                }
            }
            dst[o * inner + i] = best;
        }
    }
}

Status UnsupportedArgType(DataType data_type) {
    LOGE("Error: layer acc dont support datatype: %d\n", static_cast<int>(data_type));
    return Status(KRNERR_MODEL_ERR, "Error: layer acc dont support datatype");
}

}  // namespace

ArmArgMaxOrMinLayerAcc::~ArmArgMaxOrMinLayerAcc() = default;

Status ArmArgMaxOrMinLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<ArgMaxOrMinLayerParam*>(param_);
    if (!param || inputs.empty() || outputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    const DimsVector& dims = inputs[0]->GetBlobDesc().dims;
    const int axis = param->axis;
    // Negative axes are refused and not counted from the end, as dims[axis] is read directly
    // below.
    if (axis < 0 || axis >= static_cast<int>(dims.size())) {
        return Status(KRNERR_PARAM_ERR, "Error: arg max or min axis is invalid");
    }
    const int64_t outer = DimsVectorUtils::Count(dims, 0, axis);
    const int64_t n = dims[axis];
    const int64_t inner = DimsVectorUtils::Count(dims, axis + 1);
    const DataType out_type = outputs[0]->GetBlobDesc().data_type;
    // The search stores four-byte int32 indices, so the output blob must be of exactly that type.
    if (out_type != DATA_TYPE_INT32) {
        return UnsupportedArgType(out_type);
    }
    // Only float values are compared; other inputs would be read past their end.
    const DataType in_type = inputs[0]->GetBlobDesc().data_type;
    if (in_type != DATA_TYPE_FLOAT) {
        return UnsupportedArgType(in_type);
    }
    // An empty extent after the axis leaves no position to write.
    if (inner <= 0 || outer <= 0) {
        return Status();
    }
    const float* src = reinterpret_cast<const float*>(GetBlobHandlePtr(inputs[0]->GetHandle()));
    int32_t* dst = reinterpret_cast<int32_t*>(GetBlobHandlePtr(outputs[0]->GetHandle()));
    if (param->mode == 0) {
        ArgSearch<false>(src, dst, outer, n, inner);
    } else {
        ArgSearch<true>(src, dst, outer, n, inner);
    }
    return Status();
}

bool ArmArgMaxOrMinLayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_FLOAT;
}

REGISTER_ARM_ACC(ArmArgMaxOrMinLayerAcc, LAYER_ARG_MAX_OR_MIN);
REGISTER_ARM_LAYOUT(LAYER_ARG_MAX_OR_MIN, DATA_FORMAT_NCHW);

}  // namespace krni
