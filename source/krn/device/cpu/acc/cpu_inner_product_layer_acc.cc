/*
 * Computes a fully connected layer, choosing float, bfloat16 or int8 arithmetic by the output's
 * data type. Init puts a float-converted resource in place and, for int8 outputs in normal mode,
 * prepares the requantisation scales. Reshape checks that weights and bias are large enough for
 * the shapes; Forward passes the raw pointers on without repeating those size checks, so it must
 * follow a Reshape that succeeded for the same shapes. The int8 path has its own method because it
 * also needs scales and zero points.
 */
#include "krn/device/cpu/acc/cpu_inner_product_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_acc_helpers.h"
#include "krn/device/cpu/acc/cpu_conv_acc_utils.h"
#include "krn/interpreter/layer_param/inner_product_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/naive_compute/naive_compute.h"

namespace krni {

namespace {

// Shared by the size and shape checks in Reshape, so these failures log and return the same text.
Status DoesNotFit() {
    LOGE("Error: InnerProductLayerResource does not fit the layer\n");
    return Status(KRNERR_PARAM_ERR, "Error: InnerProductLayerResource does not fit the layer");
}

// Requantisation scales of an int8 output, built once.
Status BuildScales(InnerProductLayerResource* resource, Blob* output, RawBuffer* scale_buffer) {
    // A filled buffer means the work is done, which lets both Init and ForwardInt8 call this
    // without rebuilding.
    if (scale_buffer->GetBytesSize() > 0) {
        return Status();
    }
    if (resource->scale_handle.GetBytesSize() == 0) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    const int channels = output->GetBlobDesc().dims[1];
    ChannelList<float> weight_scales;
    // The weight scales are read as a list for the output's channel count, and BuildOutputRatio
    // combines them with the output blob's scales.
    RETURN_ON_NEQ(FloatChannelList(resource->scale_handle, channels, &weight_scales), KRN_OK);
    return BuildOutputRatio(weight_scales, output, channels, scale_buffer);
}

}  // namespace

CpuInnerProductLayerAcc::~CpuInnerProductLayerAcc() = default;

Status CpuInnerProductLayerAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                                     const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(ConvertToFloatResource(LAYER_INNER_PRODUCT, resource, &float_resource_), KRN_OK);
    // Only a plain pointer goes to the base class; float_resource_ owns the converted resource and
    // must outlive its use through resource_.
    RETURN_ON_NEQ(CpuLayerAcc::Init(context, param, float_resource_.get(), inputs, outputs), KRN_OK);
    // Other modes skip the record checks and the scales here. Reshape and Forward look at both
    // records themselves, and ForwardInt8 builds the scales when they are still absent.
    if (runtime_mode_ != RUNTIME_MODE_NORMAL) {
        return Status();
    }
    auto* ip_resource = dynamic_cast<InnerProductLayerResource*>(resource_);
    if (!dynamic_cast<InnerProductLayerParam*>(param_) || !ip_resource) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    // Float and bfloat16 outputs need no requantisation, so a resource without weight scales is
    // accepted for them.
    if (outputs[0]->GetBlobDesc().data_type != DATA_TYPE_INT8) {
        return Status();
    }
    return BuildScales(ip_resource, outputs[0], &scale_buffer_);
}

Status CpuInnerProductLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param    = dynamic_cast<InnerProductLayerParam*>(param_);
    auto* resource = dynamic_cast<InnerProductLayerResource*>(resource_);
    if (!param || !resource) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    if (inputs.empty() || outputs.empty()) {
        return DoesNotFit();
    }
    const DimsVector& in  = inputs[0]->GetBlobDesc().dims;
    const DimsVector& out = outputs[0]->GetBlobDesc().dims;
    // An input of one dim is a batch of rows of one value, as the layer's
    // shape step reads it (and a Flatten from axis 1 would make it).
    if (in.empty() || out.size() < 2 || in[0] != out[0] || in[0] < 0 || out[1] < 1 ||
        DimsVectorUtils::CheckedCount(out) != DimsVectorUtils::CheckedProduct({out[0], out[1]})) {
        return DoesNotFit();
    }
    const bool int8         = outputs[0]->GetBlobDesc().data_type == DATA_TYPE_INT8;
    const RawBuffer& weight = resource->weight_handle;
    // One weight per pair of output channel and flattened input value. Input (2, 3, 4) and output
    // (2, 5) give K = 12 and need 60 weights: 60 bytes in int8, 240 in float.
    const int64_t needed    = DimsVectorUtils::CheckedProduct({out[1], DimsVectorUtils::CheckedCount(in, 1)});
    const int64_t have      = int8 ? weight.GetBytesSize() : weight.GetBytesSize() / static_cast<int>(sizeof(float));
    // A product that reached the overflow mark is refused before it is compared as a real size.
    // The stored type is tested only on the float side; int8 weights are judged by their byte
    // count.
    if ((!int8 && weight.GetDataType() != DATA_TYPE_FLOAT) || needed >= DimsVectorUtils::kCountOverflow ||
        have < needed) {
        return DoesNotFit();
    }
    // Float and int32 biases both take four bytes; an empty one means none.
    const int bias_bytes = resource->bias_handle.GetBytesSize();
    // Five output channels need at least 20 bytes of bias. The size is ignored when the record
    // turns the bias off.
    if (param->has_bias != 0 && bias_bytes > 0 && bias_bytes / 4 < out[1]) {
        return DoesNotFit();
    }
    return Status();
}

Status CpuInnerProductLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<InnerProductLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_MODEL_ERR, "Error: InnerProductLayerParam is nil");
    }
    auto* resource = dynamic_cast<InnerProductLayerResource*>(resource_);
    if (!resource) {
        return Status(KRNERR_MODEL_ERR, "Error: InnerProductLayerResource is nil");
    }
    const DataType data_type = outputs[0]->GetBlobDesc().data_type;
    // There is no conversion between types here: input and output must agree, and that common type
    // picks the kernel.
    if (inputs[0]->GetBlobDesc().data_type != data_type) {
        return Status(KRNERR_MODEL_ERR, "blob type is unsupported");
    }
    if (data_type == DATA_TYPE_INT8) {
        return ForwardInt8(inputs, outputs);
    }
    // The bias stays float for bfloat16 too; null tells the kernel that there is none.
    const float* bias          = param->has_bias != 0 ? resource->bias_handle.data<float>() : nullptr;
    const DimsVector& in_dims  = inputs[0]->GetBlobDesc().dims;
    const DimsVector& out_dims = outputs[0]->GetBlobDesc().dims;
    if (data_type == DATA_TYPE_FLOAT) {
        NaiveFC<float>(BlobData<float>(inputs[0]), BlobData<float>(outputs[0]), resource->weight_handle.data<float>(),
                       bias, in_dims, out_dims);
    } else if (data_type == DATA_TYPE_BFP16) {
        // The resource holds float weights, so O x K of them are converted into a local buffer on
        // each bfloat16 run and dropped afterwards.
        const int count = DimsVectorUtils::Count(in_dims, 1) * out_dims[1];
        std::vector<bfp16_struct> weights(count);
        ConvertFromFloatToBFP16(resource->weight_handle.data<float>(), weights.data(), count);
        NaiveFC<bfp16_struct>(BlobData<bfp16_struct>(inputs[0]), BlobData<bfp16_struct>(outputs[0]), weights.data(),
                              bias, in_dims, out_dims);
    } else {
        return Status(KRNERR_MODEL_ERR, "blob type is unsupported");
    }
    return Status();
}

Status CpuInnerProductLayerAcc::ForwardInt8(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // Forward has already tested both casts, so they are used here without a null check.
    auto* param    = dynamic_cast<InnerProductLayerParam*>(param_);
    auto* resource = dynamic_cast<InnerProductLayerResource*>(resource_);
    // A constant-folding run skipped Init's preparation.
    RETURN_ON_NEQ(BuildScales(resource, outputs[0], &scale_buffer_), KRN_OK);
    const int oc = outputs[0]->GetBlobDesc().dims[1];
    // Zero points come from three places: the weights' from the resource, the input's and output's
    // from their blobs. Each list is passed to the kernel with its own length.
    ChannelList<int8_t> weight_zero;
    RETURN_ON_NEQ(Int8ChannelList(resource->zero_point_handle, oc, true, &weight_zero), KRN_OK);
    Int8ChannelScales input, output;
    RETURN_ON_NEQ(BlobChannelScales(inputs[0], &input), KRN_OK);
    RETURN_ON_NEQ(BlobChannelScales(outputs[0], &output), KRN_OK);
    const ChannelList<int8_t> input_zero = ListOf(input.zero), output_zero = ListOf(output.zero);
    // The same buffer that the float path reads as float holds int32 values for an int8 layer.
    const int32_t* bias = param->has_bias != 0 ? resource->bias_handle.data<int32_t>() : nullptr;
    NaiveFCBias(BlobData<int8_t>(inputs[0]), BlobData<int8_t>(outputs[0]), resource->weight_handle.data<int8_t>(),
                scale_buffer_.data<float>(), oc, bias, weight_zero.data, input_zero.data, output_zero.data,
                weight_zero.count, input_zero.count, output_zero.count, inputs[0]->GetBlobDesc().dims,
                outputs[0]->GetBlobDesc().dims);
    return Status();
}

REGISTER_CPU_ACC(CpuInnerProductLayerAcc, LAYER_INNER_PRODUCT);

}  // namespace krni
