/*
 * Converts the elements of a blob between float and int32 or bfloat16, or copies them when both
 * types agree. Init may turn a bfloat16 output into a float one and records that in
 * rounds_to_bfloat16_, after which DoForward stores floats cut to bfloat16 precision. Both check
 * the type pair with the same function, whose list of pairs must stay in step with the branches of
 * DoForward.
 */
#include "krn/device/arm/acc/arm_cast_layer_acc.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "krn/core/macro.h"
#include "krn/core/reduced_precision.h"
#include "krn/device/arm/acc/compute/compute.h"
#include "krn/device/arm/arm_util.h"
#include "krn/utils/data_type_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

// Truncation toward zero, defined for every float: NaN gives 0, values
// beyond the int32 range the nearest end.
int32_t FloatToInt32(float value) {
    // Tested first: NaN fails both comparisons below and would reach the static_cast, which is
    // undefined for it.
    if (std::isnan(value)) {
        return 0;
    }
    // The bound is 2^31, since INT32_MAX has no exact float. The largest float below it,
    // 2147483520, still converts normally.
    if (value >= 2147483648.0f) {
        return INT32_MAX;
    }
    if (value <= -2147483648.0f) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

bool CastCopies(DataType type) {
    return type == DATA_TYPE_FLOAT || type == DATA_TYPE_INT32 || type == DATA_TYPE_BFP16;
}

// Whether a kernel below casts `from` to `to`.
bool CastHasKernel(DataType from, DataType to) {
    if (from == to) {
        return CastCopies(from);
    }
    // One side must be float, so int32 to bfloat16 has no kernel. It does pass when Init has
    // turned the bfloat16 output into float, because the check runs after that.
    const bool float_in = from == DATA_TYPE_FLOAT;
    const bool float_out = to == DATA_TYPE_FLOAT;
    return (float_in && (to == DATA_TYPE_INT32 || to == DATA_TYPE_BFP16)) ||
           (float_out && (from == DATA_TYPE_INT32 || from == DATA_TYPE_BFP16));
}

// Called from Init and again by each forward, so a descriptor whose type changed in between is
// refused before any data is touched.
Status CheckCastKernel(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (inputs.empty() || outputs.empty()) {
        return Status(KRNERR_LAYER_ERR, "Error: cast needs one input and one output");
    }
    const DataType from = inputs[0]->GetBlobDesc().data_type;
    const DataType to = outputs[0]->GetBlobDesc().data_type;
    return CastHasKernel(from, to) ? Status() : ArmDataTypeRefused("Cast", from, to);
}

// Float <-> bfloat16 of `count` values: the Reformat's conversion over the
// whole blocks of four, then the rest one by one, truncating alike.
template <typename Tsrc, typename Tdst>
void CastFloats(const void* src, void* dst, int64_t count) {
    const Tsrc* from = static_cast<const Tsrc*>(src);
    Tdst* to = static_cast<Tdst*>(dst);
    // For 10 values, two blocks convert 8 and the loop handles indices 8 and 9.
    const int64_t blocks = count / 4;
    FloatConvert(from, to, static_cast<long>(blocks));
    for (int64_t i = blocks * 4; i < count; ++i) {
        to[i] = Tdst(from[i]);
    }
}

}  // namespace

ArmCastLayerAcc::~ArmCastLayerAcc() = default;

Status ArmCastLayerAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                             const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // A bfloat16 blob holds what the precision gives it: bfloat16 only where
    // the configuration computes in it, float elsewhere, holding the values
    // the cast truncates to (before the base lays the blob out by its type).
    rounds_to_bfloat16_ = false;
    if (!outputs.empty() && outputs[0]->GetBlobDesc().data_type == DATA_TYPE_BFP16) {
        const Precision precision = context ? context->GetPrecision() : PRECISION_AUTO;
        // bfloat16 stays only if the precision asks for it and the processor computes in it;
        // without a context the precision counts as auto.
        const DataType reduced = RequestedReducedType(DEVICE_ARM, precision);
        if (reduced != DATA_TYPE_BFP16 || !ProcessorComputes(reduced)) {
            // Written into the blob's own descriptor, so code that reads it afterwards sees a
            // float blob.
            outputs[0]->GetBlobDesc().data_type = DATA_TYPE_FLOAT;
            rounds_to_bfloat16_ = true;
        }
    }
    RETURN_ON_NEQ(ArmLayerAcc::Init(context, param, resource, inputs, outputs), KRN_OK);
    return CheckCastKernel(inputs, outputs);
}

Status ArmCastLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(CheckCastKernel(inputs, outputs), KRN_OK);
    const BlobDesc& in = inputs[0]->GetBlobDesc();
    const BlobDesc& out = outputs[0]->GetBlobDesc();
    // The kernels convert by position and do not rearrange, so both blobs need the same layout.
    if (in.data_format != out.data_format) {
        return Status(KRNERR_LAYER_ERR, "Unsupported data format in cast");
    }
    // Both blobs are read over the output's extent (two scalars, of no
    // dims, have the same dims).
    if (in.dims != out.dims) {
        return Status(KRNERR_LAYER_ERR, "Error: cast input and output dims differ");
    }
    int64_t count = DimsVectorUtils::Count(out.dims);
    if (out.data_format == DATA_FORMAT_NC4HW4) {
        const int64_t channels = out.dims.size() > 1 ? out.dims[1] : 1;
        // No channels: nothing to convert.
        count = channels <= 0 ? 0 : count / channels * ((channels + 3) / 4 * 4);
    }
    if (count <= 0) {
        return Status();
    }
    void* src = GetBlobHandlePtr(inputs[0]->GetHandle());
    void* dst = GetBlobHandlePtr(outputs[0]->GetHandle());
    // Has to precede the plain copy below, which would keep the full float precision. For example,
    // 1.01 becomes 1.0078125, as bfloat16 has steps of 1/128 between 1 and 2.
    if (in.data_type == out.data_type && rounds_to_bfloat16_) {
        const float* from = static_cast<const float*>(src);
        float* to = static_cast<float*>(dst);
        for (int64_t i = 0; i < count; ++i) {
            to[i] = static_cast<float>(bfp16_struct(from[i]));
        }
        return Status();
    }
    if (in.data_type == out.data_type) {
        // Input and output may share memory; then the data is already in place, and memcpy must
        // not be given overlapping ranges.
        if (src != dst) {
            std::memcpy(dst, src, static_cast<size_t>(count) * DataTypeUtils::GetBytesSize(in.data_type));
        }
        return Status();
    }
    if (in.data_type == DATA_TYPE_FLOAT && out.data_type == DATA_TYPE_INT32) {
        const float* from = static_cast<const float*>(src);
        int32_t* to = static_cast<int32_t*>(dst);
        for (int64_t i = 0; i < count; ++i) {
            to[i] = FloatToInt32(from[i]);
        }
        return Status();
    }
    if (in.data_type == DATA_TYPE_INT32 && out.data_type == DATA_TYPE_FLOAT) {
        const int32_t* from = static_cast<const int32_t*>(src);
        float* to = static_cast<float*>(dst);
        for (int64_t i = 0; i < count; ++i) {
            // With the flag set, 257 is stored as 256.0, because bfloat16 has steps of 2 from 256
            // to 512.
            to[i] = rounds_to_bfloat16_ ? static_cast<float>(bfp16_struct(static_cast<float>(from[i])))
                                        : static_cast<float>(from[i]);
        }
        return Status();
    }
    // Only float to bfloat16 and back are left here, thanks to CheckCastKernel. A pair added to
    // CastHasKernel needs its own branch above, or its data would be read as one of these two.
    if (in.data_type == DATA_TYPE_FLOAT) {
        CastFloats<float, bfp16_struct>(src, dst, count);
    } else {
        CastFloats<bfp16_struct, float>(src, dst, count);
    }
    return Status();
}

// Both layouts work with the same kernels, as only the element count in DoForward depends on the
// layout.
REGISTER_ARM_ACC(ArmCastLayerAcc, LAYER_CAST);
REGISTER_ARM_LAYOUT(LAYER_CAST, DATA_FORMAT_NC4HW4);
REGISTER_ARM_LAYOUT(LAYER_CAST, DATA_FORMAT_NCHW);

}  // namespace krni
