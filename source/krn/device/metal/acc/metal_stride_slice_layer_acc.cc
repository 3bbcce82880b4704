/*
 * Cuts strided slices out of blobs on Metal, for two layer types with different parameter classes.
 * Both classes let a walk function turn the parameter into one begin and stride per axis, check
 * the walk's output dims against the output blob, and pack the result into a record for the
 * kernel. The record layout depends on the rank, and so does the kernel name in the V2 class, so
 * the two must switch at the same rank. The anonymous helpers hold the packing and the failure
 * messages that both classes share.
 */
#include "krn/device/metal/acc/metal_stride_slice_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/metal/acc/metal_unary_layer_acc.h"
#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/stride_slice_layer_param.h"
#include "krn/layer/slice_rule.h"
#include "krn/utils/dims_function_utils.h"

namespace krni {

namespace {

// Shared by both classes, so a V2 layer whose output dims disagree with its walk reports this text
// too, without "V2" in it.
Status SliceParamInvalid() {
    LOGE("Error: StrideSliceLayerParam is invalid\n");
    return Status(KRNERR_MODEL_ERR, "Error: StrideSliceLayerParam is invalid");
}

Status SliceFailure(const char* message) {
    // The message goes through "%s" so that a percent sign in it would not be read as a format.
    LOGE("%s\n", message);
    return Status(KRNERR_MODEL_ERR, message);
}

// The record of up to four dims (width dim 3 alone); begins and strides hold one entry per axis
// of the input, the axes past it take begin 0 and stride 1.
MetalStrideSliceParams SliceRecord4(const DimsVector& input_dims, const DimsVector& output_dims,
                                    const std::vector<int>& begins, const std::vector<int>& strides) {
    MetalStrideSliceParams record = {};
    FillMetalUnaryShape(input_dims, output_dims, &record);
    record.batch = DimsFunctionUtils::GetDim(output_dims, 0);
    // A rank 3 slice with begins {0, 2, 1} is stored as {0, 2, 1, 0}; the filler begin 0 and
    // stride 1 map index 0 of the absent axis to itself.
    for (size_t axis = 0; axis < 4; ++axis) {
        record.begins[axis] = axis < begins.size() ? begins[axis] : 0;
        record.strides[axis] = axis < strides.size() ? strides[axis] : 1;
    }
    return record;
}

// The record of five or six dims: dims 3.. fold into the widths.
MetalStrideSliceDim6Params SliceRecord6(const DimsVector& input_dims, const DimsVector& output_dims,
                                        const std::vector<int>& begins, const std::vector<int>& strides) {
    // These two give an axis beyond the rank the same defaults as SliceRecord4, which a rank 5
    // slice needs for axis 5.
    auto b = [&](size_t axis) { return axis < begins.size() ? begins[axis] : 0; };
    auto s = [&](size_t axis) { return axis < strides.size() ? strides[axis] : 1; };
    MetalStrideSliceDim6Params record = {};
    // The arrays run from the innermost axis outwards, as their names list them. Begins {0, 1, 2,
    // 3, 4} of rank 5 become begins_2_1_0 = {2, 1, 0} and begins_5_4_3 = {0, 4, 3}.
    for (int i = 0; i < 3; ++i) {
        record.input_dims_5_4_3[i] = DimsFunctionUtils::GetDim(input_dims, 5 - i);
        record.output_dims_5_4_3[i] = DimsFunctionUtils::GetDim(output_dims, 5 - i);
        record.strides_2_1_0[i] = s(2 - i);
        record.strides_5_4_3[i] = s(5 - i);
        record.begins_2_1_0[i] = b(2 - i);
        record.begins_5_4_3[i] = b(5 - i);
    }
    FillMetalUnaryShape(input_dims, output_dims, &record);
    record.batch = DimsFunctionUtils::GetDim(output_dims, 0);
    return record;
}

}  // namespace

Status IsMetalStrideSliceLayerAccSupported(LayerParam* param, LayerResource* resource,
                                           const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // A dynamic_cast of a null pointer gives null, so a missing parameter and one of another type
    // end in the same failure.
    if (!dynamic_cast<StrideSliceLayerParam*>(param)) {
        return SliceFailure("Error: StrideSliceLayerParam is nil");
    }
    return Status();
}

MetalStrideSliceLayerAcc::~MetalStrideSliceLayerAcc() = default;

Status MetalStrideSliceLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // Tested ahead of the base, so that a wrong parameter fails with this layer's own message
    // before the base does any work.
    RETURN_ON_NEQ(IsMetalStrideSliceLayerAccSupported(layer_param_, layer_resource_, inputs, outputs), KRN_OK);
    return MetalLayerAcc::Reshape(inputs, outputs);
}

Status MetalStrideSliceLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(IsMetalStrideSliceLayerAccSupported(layer_param_, layer_resource_, inputs, outputs), KRN_OK);
    return MetalLayerAcc::Forward(inputs, outputs);
}

Status MetalStrideSliceLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs,
                                                     const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<StrideSliceLayerParam*>(layer_param_);
    if (!param) {
        return SliceFailure("Error: StrideSliceLayerParam is nil");
    }
    const DimsVector& input_dims = inputs[0]->GetBlobDesc().dims;
    const DimsVector& output_dims = outputs[0]->GetBlobDesc().dims;
    // The dims of a second input, when there is one, are handed to the walk; with a single input
    // it gets a null pointer.
    const DimsVector* reference = inputs.size() >= 2 ? &inputs[1]->GetBlobDesc().dims : nullptr;
    SliceWalk walk;
    // The order of the tests matters: the walk is not run for more than four dims, and its output
    // dims are compared only once it has succeeded. Its own error is replaced by the general one,
    // whereas the V2 class passes it on.
    if (input_dims.size() > 4 || StrideSliceWalk(*param, input_dims, reference, &walk) != KRN_OK ||
        walk.output_dims != output_dims) {
        return SliceParamInvalid();
    }
    return NewMetalParamBuffer(SliceRecord4(input_dims, output_dims, walk.begins, walk.strides), &param_buffer_);
}

std::string MetalStrideSliceLayerAcc::KernelName(const std::vector<Blob*>& inputs,
                                                 const std::vector<Blob*>& outputs) {
    return "stride_slice_common";
}

Status MetalStrideSliceLayerAcc::ComputeThreadSize(const std::vector<Blob*>& inputs,
                                                   const std::vector<Blob*>& outputs, MTLSize& size) {
    // Output dims {2, 6, 8, 10} give (10, 8, 4): two batch items of two channel quads each make up
    // the depth.
    size = GetDefaultThreadSize(outputs[0]->GetBlobDesc().dims, false);
    return Status();
}

MetalStrideSliceV2LayerAcc::~MetalStrideSliceV2LayerAcc() = default;

Status MetalStrideSliceV2LayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs,
                                                       const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<StrideSliceV2LayerParam*>(layer_param_);
    if (!param) {
        return SliceFailure("Error: StrideSliceLayerParamV2 is nil");
    }
    const DimsVector& input_dims = inputs[0]->GetBlobDesc().dims;
    const DimsVector& output_dims = outputs[0]->GetBlobDesc().dims;
    // Equal ranks are established first, so the single rank below stands for both blobs and
    // KernelName may test the output's instead of the input's.
    if (input_dims.size() != output_dims.size()) {
        return SliceFailure("Error: StrideSliceLayerParamV2 not support different dim_size!");
    }
    const int rank = static_cast<int>(input_dims.size());
    if (rank > 6) {
        return SliceFailure("Error: StrideSliceLayerParamV2 not support dim_size>6!");
    }
    SliceWalk walk;
    RETURN_ON_NEQ(StrideSliceV2Walk(*param, input_dims, &walk), KRN_OK);
    if (walk.output_dims != output_dims) {
        return SliceParamInvalid();
    }
    // Must stay the same boundary as the "< 5" in KernelName, since the two records have different
    // layouts and each kernel reads its own.
    if (rank <= 4) {
        return NewMetalParamBuffer(SliceRecord4(input_dims, output_dims, walk.begins, walk.strides), &param_buffer_);
    }
    return NewMetalParamBuffer(SliceRecord6(input_dims, output_dims, walk.begins, walk.strides), &param_buffer_);
}

std::string MetalStrideSliceV2LayerAcc::KernelName(const std::vector<Blob*>& inputs,
                                                   const std::vector<Blob*>& outputs) {
    return outputs[0]->GetBlobDesc().dims.size() < 5 ? "stride_slice_common" : "stride_slice_common_dim6";
}

Status MetalStrideSliceV2LayerAcc::ComputeThreadSize(const std::vector<Blob*>& inputs,
                                                     const std::vector<Blob*>& outputs, MTLSize& size) {
    // Dims 3 and up fold into the width, so a five-dim output {1, 4, 2, 3, 5} gives (15, 2, 1).
    size = GetDefaultThreadSize(outputs[0]->GetBlobDesc().dims, false);
    return Status();
}

REGISTER_METAL_ACC(MetalStrideSliceLayerAcc, LAYER_STRIDED_SLICE);
REGISTER_METAL_ACC(MetalStrideSliceV2LayerAcc, LAYER_STRIDED_SLICE_V2);
REGISTER_METAL_LAYOUT(LAYER_STRIDED_SLICE, DATA_FORMAT_NC4HW4);
REGISTER_METAL_LAYOUT(LAYER_STRIDED_SLICE_V2, DATA_FORMAT_NC4HW4);

}  // namespace krni
