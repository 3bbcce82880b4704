/*
 * Adds blobs elementwise on ARM, choosing between two paths by the data type of input 0. Float and
 * bfloat16 go through the binary base class, told here to add. For int8, Init turns the blobs'
 * scale resources into three padded per-channel lists, and ExecInt8 later hands those lists to the
 * kernel with the blob memory. Init must therefore have seen int8 input before ExecInt8 can run.
 * Both int8 steps check the dims again, because the kernel walks all three blobs with one extent.
 */
#include "krn/device/arm/acc/arm_add_layer_acc.h"

#include "krn/core/blob_int8.h"
#include "krn/core/macro.h"
#include "krn/device/arm/acc/compute/compute_int8.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/int_scale_resource.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

long ChannelsOf(const DimsVector& dims) {
    return dims.size() > 1 ? dims[1] : 1;
}

// The scale values of an int8 blob; none when it carries no scale resource.
const RawBuffer* ScalesOf(Blob* blob) {
    auto* int8_blob = dynamic_cast<BlobInt8*>(blob);
    IntScaleResource* resource = int8_blob ? int8_blob->GetIntResource() : nullptr;
    // Points into the blob's resource and is not a copy, so it is used while the blobs are at hand
    // and not stored.
    return resource ? &resource->scale_handle : nullptr;
}

// Both inputs hold the output's dims: the kernel walks them over the
// output's extent.
bool SameDimsAsOutput(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // Reads inputs[0], inputs[1] and outputs[0] unchecked, so callers must first make sure that
    // there are two inputs.
    const DimsVector& out = outputs[0]->GetBlobDesc().dims;
    return DimsVectorUtils::Equal(inputs[0]->GetBlobDesc().dims, out) &&
           DimsVectorUtils::Equal(inputs[1]->GetBlobDesc().dims, out);
}

}  // namespace

ArmAddLayerAcc::~ArmAddLayerAcc() = default;

Status ArmAddLayerAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                            const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (!inputs.empty() && !outputs.empty() && inputs[0]->GetBlobDesc().data_type == DATA_TYPE_INT8) {
        // The int8 path calls the grandparent's Init directly and passes over the binary one, so
        // op_type_ is not set here and nothing in the int8 code of this class reads it.
        RETURN_ON_NEQ(ArmLayerAcc::Init(context, param, resource, inputs, outputs), KRN_OK);
        return allocateBufferParamInt8(inputs, outputs);
    }
    RETURN_ON_NEQ(ArmBinaryLayerAcc::Init(context, param, resource, inputs, outputs), KRN_OK);
    op_type_ = BINARY_OP_ADD;
    return Status();
}

Status ArmAddLayerAcc::allocateBufferParamInt8(const std::vector<Blob*>& inputs,
                                               const std::vector<Blob*>& outputs) {
    // A filled input0_scales_ marks the lists as done. A repeated call returns here, before any
    // check, and keeps the first factors even if the blobs' scales have changed since.
    if (input0_scales_.GetBytesSize() > 0) {
        return Status();
    }
    // A constant operand has no int8 form here.
    if (inputs.size() < 2) {
        LOGE("int8 add needs two input blobs\n");
        return Status(KRNERR_NOT_IMPLEMENTED, "int8 add needs two input blobs");
    }
    if (!SameDimsAsOutput(inputs, outputs)) {
        LOGE("int8 add does not support broadcast\n");
        return Status(KRNERR_NOT_IMPLEMENTED, "int8 add does not support broadcast");
    }
    const long channels = ChannelsOf(outputs[0]->GetBlobDesc().dims);
    const RawBuffer* scale0 = ScalesOf(inputs[0]);
    const RawBuffer* scale1 = ScalesOf(inputs[1]);
    const RawBuffer* scale_out = ScalesOf(outputs[0]);
    const int count0 = scale0 ? scale0->GetDataCount() : 0;
    // One value serves every channel; otherwise every list needs one per channel.
    const long needed = count0 == 1 ? 1 : channels;
    // Input 0's count sets the demand on the other two lists. With 6 channels, a count of 6 asks
    // for at least 6 values in each, a count of 3 is refused, and a count of 1 asks for just one.
    if (count0 < 1 || count0 < needed || !scale1 || scale1->GetDataCount() < needed || !scale_out ||
        scale_out->GetDataCount() < needed) {
        LOGE("int8 blob scale count does not match channels: %ld\n", channels);
        return Status(KRNERR_PARAM_ERR, "int8 blob scale count does not match channels");
    }
    // Rounded up to whole blocks of four, as the kernel is given the padded channel count: 5
    // channels make (5 + 3) / 4 * 4 = 8 floats per list.
    const long padded = (channels + 3) / 4 * 4;
    const int bytes = static_cast<int>(padded * sizeof(float));
    RawBuffer s0(bytes), s1(bytes), factors(bytes);
    for (long c = 0; c < channels; ++c) {
        const long i = count0 == 1 ? 0 : c;
        s0.data<float>()[c] = scale0->data<float>()[i];
        s1.data<float>()[c] = scale1->data<float>()[i];
        // The reciprocal is stored so that the kernel multiplies instead of dividing. With a = 10
        // at scale 0.5, b = 4 at scale 0.25 and an output scale of 0.5, the sum is (5 + 1) * 2 =
        // 12.
        factors.data<float>()[c] = 1.0f / scale_out->data<float>()[i];
    }
    // Zero factors make the pad lanes contribute 0 to the sum whatever bytes the inputs hold
    // there.
    for (long c = channels; c < padded; ++c) {
        s0.data<float>()[c] = s1.data<float>()[c] = factors.data<float>()[c] = 0.0f;
    }
    // The members are assigned after every check has passed, so a refused call leaves
    // input0_scales_ empty and a later call starts afresh.
    input0_scales_ = s0;
    input1_scales_ = s1;
    output_factors_ = factors;
    return Status();
}

bool ArmAddLayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_FLOAT || data_type == DATA_TYPE_INT8 || data_type == DATA_TYPE_BFP16;
}

Status ArmAddLayerAcc::ExecInt8(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    const DataType data_type = outputs[0]->GetBlobDesc().data_type;
    if (data_type != DATA_TYPE_INT8) {
        return ArmDataTypeRefused("int8 Add", data_type);
    }
    if (inputs.size() > 2) {
        return Status(KRNERR_NOT_IMPLEMENTED, "INPUT > 2 NOT IMPLEMENT FOR INT8");
    }
    const DimsVector& dims = outputs[0]->GetBlobDesc().dims;
    const long channels = ChannelsOf(dims);
    const long padded = (channels + 3) / 4 * 4;
    // Factors made for fewer channels (or none: input 0 was not int8 at Init).
    if (inputs.size() < 2 || input0_scales_.GetDataCount() < padded) {
        LOGE("Error: int8 add factors do not cover %ld channels\n", channels);
        return Status(KRNERR_LAYER_ERR, "Error: int8 add factors do not cover the channels");
    }
    if (!SameDimsAsOutput(inputs, outputs)) {
        LOGE("int8 add does not support broadcast\n");
        return Status(KRNERR_NOT_IMPLEMENTED, "int8 add does not support broadcast");
    }
    // The pointers below are cast to int8 and walked with channels innermost, so any other type or
    // layout would be misread.
    for (Blob* blob : {inputs[0], inputs[1], outputs[0]}) {
        if (blob->GetBlobDesc().data_format != DATA_FORMAT_NHWC4 || blob->GetBlobDesc().data_type != DATA_TYPE_INT8) {
            return Status(KRNERR_LAYER_ERR, "Error: int8 add needs int8 NHWC4 blobs");
        }
    }
    const long batch = dims.empty() ? 1 : dims[0];
    const long plane = dims.size() > 2 ? DimsVectorUtils::Count(dims, 2) : 1;
    // Batch and plane are merged into one run of pixels, each of `padded` bytes. Dims {2, 5, 4, 4}
    // give 2 * 16 = 32 pixels of 8 bytes, which is 256 bytes per blob.
    MatrixAddInt8(reinterpret_cast<int8_t*>(GetBlobHandlePtr(outputs[0]->GetHandle())),
                  reinterpret_cast<const int8_t*>(GetBlobHandlePtr(inputs[0]->GetHandle())),
                  reinterpret_cast<const int8_t*>(GetBlobHandlePtr(inputs[1]->GetHandle())),
                  output_factors_.data<float>(), input0_scales_.data<float>(), input1_scales_.data<float>(), padded,
                  batch * plane);
    return Status();
}

REGISTER_ARM_ACC(ArmAddLayerAcc, LAYER_ADD);
// This layout belongs to the float and bfloat16 path; ExecInt8 tests for NHWC4 itself.
REGISTER_ARM_LAYOUT(LAYER_ADD, DATA_FORMAT_NC4HW4);
REGISTER_ARM_BFP16(LAYER_ADD);

}  // namespace krni
