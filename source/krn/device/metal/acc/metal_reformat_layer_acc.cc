/*
 * Copies a blob between plain NCHW and channel-packed NC4HW4 on the GPU with its values unchanged.
 * Init lets just those two directions through, and KernelName relies on that by looking at the
 * source format alone. AllocateBufferParam insists that input and output agree on being int32, so
 * KernelName can take the element kind from the output.
 */
#include "krn/device/metal/acc/metal_reformat_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/metal/metal_blob_converter.h"
#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/reformat_layer_param.h"

namespace krni {

MetalReformatLayerAcc::~MetalReformatLayerAcc() = default;

Status MetalReformatLayerAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                                   const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(MetalLayerAcc::Init(context, param, resource, inputs, outputs), KRN_OK);
    auto* reformat = dynamic_cast<ReformatLayerParam*>(param);
    if (!reformat) {
        LOGE("Error: param is nil\n");
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    // At most one flag is true, since each fixes both ends. Equal formats, such as NCHW to NCHW,
    // leave both false and are refused below, as is a pair with a third format.
    const bool to_packed = reformat->src_fmt == DATA_FORMAT_NCHW && reformat->dst_fmt == DATA_FORMAT_NC4HW4;
    const bool to_plain = reformat->src_fmt == DATA_FORMAT_NC4HW4 && reformat->dst_fmt == DATA_FORMAT_NCHW;
    if (!to_packed && !to_plain) {
        LOGE("MetalReformatLayerAcc::Init Error: src_fmt: %d, dst_fmt: %d, src_type: %d, dst_type: %d\n",
             static_cast<int>(reformat->src_fmt), static_cast<int>(reformat->dst_fmt),
             static_cast<int>(reformat->src_type), static_cast<int>(reformat->dst_type));
        return Status(KRNERR_MODEL_ERR, "MetalReformatLayerAcc::Init unsupport reformat type");
    }
    return AllocateBufferParam(inputs, outputs);
}

std::vector<DataFormat> MetalReformatLayerAcc::SupportDataFormat(DataType data_type, int dims_size,
                                                                BlobType blob_type) {
    // Both layouts are offered because one side of the copy is plain and the other packed,
    // whichever way it runs.
    return {DATA_FORMAT_NC4HW4, DATA_FORMAT_NCHW};
}

Status MetalReformatLayerAcc::UpdateBlobDataType(const std::vector<Blob*>& inputs,
                                                 const std::vector<Blob*>& outputs) {
    // This makes the two types equal, which is what the int32 comparison in AllocateBufferParam
    // depends on; a later change to the output type shows up there as a mismatch.
    outputs[0]->GetBlobDesc().data_type = inputs[0]->GetBlobDesc().data_type;
    return Status();
}

Status MetalReformatLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs,
                                                  const std::vector<Blob*>& outputs) {
    // The kernels copy halves or int32 words unchanged: a reader that retyped
    // the output since Init would get the input's bits as its values.
    const bool int32_in = inputs[0]->GetBlobDesc().data_type == DATA_TYPE_INT32;
    const bool int32_out = outputs[0]->GetBlobDesc().data_type == DATA_TYPE_INT32;
    // Only being int32 or not is compared, so two different types that are both not int32 pass.
    if (int32_in != int32_out) {
        LOGE("MetalReformatLayerAcc: blob %s of type %d would be copied into %s of type %d without converting\n",
             inputs[0]->GetBlobDesc().name.c_str(), static_cast<int>(inputs[0]->GetBlobDesc().data_type),
             outputs[0]->GetBlobDesc().name.c_str(), static_cast<int>(outputs[0]->GetBlobDesc().data_type));
        return Status(KRNERR_PARAM_ERR, "MetalReformatLayerAcc: a reformat cannot change the element type");
    }
    // The record is derived from dims alone, so the int32 and half kernels share the same one.
    return NewMetalParamBuffer(GetMetalBlobConvertParams(outputs[0]->GetBlobDesc().dims), &param_buffer_);
}

std::string MetalReformatLayerAcc::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* reformat = dynamic_cast<ReformatLayerParam*>(layer_param_);
    // The destination needs no test: after Init, a source of NCHW implies NC4HW4 out, and any
    // other source is NC4HW4 going to NCHW.
    const bool from_plain = reformat && reformat->src_fmt == DATA_FORMAT_NCHW;
    const bool int32 = outputs[0]->GetBlobDesc().data_type == DATA_TYPE_INT32;
    if (from_plain) {
        return int32 ? "nchw_buffer_nc4hw4_buffer_int32" : "nchw_buffer_nc4hw4_buffer";
    }
    return int32 ? "nc4hw4_buffer_nchw_buffer_int32" : "nc4hw4_buffer_nchw_buffer";
}

REGISTER_METAL_ACC(MetalReformatLayerAcc, LAYER_REFORMAT);
REGISTER_METAL_LAYOUT(LAYER_REFORMAT, DATA_FORMAT_NC4HW4);

}  // namespace krni
