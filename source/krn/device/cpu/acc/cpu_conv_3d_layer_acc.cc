/*
 * Runs a 3-D convolution by picking a NaiveConv3D instantiation from the data type of output 0.
 * Reshape must succeed first, because Forward indexes strides, kernels, pads, dilations and a
 * fused second input without checking them again. For int8, Forward first makes sure the
 * requantisation ratios exist in the two scale buffers, which outlive the call and are reused by
 * later runs.
 */
#include "krn/device/cpu/acc/cpu_conv_3d_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_conv_acc_utils.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/naive_compute/naive_compute.h"

namespace krni {

CpuConv3DLayerAcc::CpuConv3DLayerAcc() : CpuScaledConvLayerAcc(LAYER_CONVOLUTION_3D) {}

CpuConv3DLayerAcc::~CpuConv3DLayerAcc() = default;

Status CpuConv3DLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // The layout is tested apart from the shapes because CheckConvShapes sees only the number and
    // size of the dims and cannot tell NCDHW from another five-dim order.
    if (inputs.empty() || inputs[0]->GetBlobDesc().data_format != DATA_FORMAT_NCDHW) {
        LOGE("Error: Conv3D layer only support NCDHW data format\n");
        return Status(KRNERR_LAYER_ERR, "Error: Conv3D layer only support NCDHW data format");
    }
    return CheckConvShapes(dynamic_cast<ConvLayerParam*>(param_), dynamic_cast<ConvLayerResource*>(resource_), inputs,
                           outputs, 3, false);
}

Status CpuConv3DLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param    = dynamic_cast<ConvLayerParam*>(param_);
    auto* resource = dynamic_cast<ConvLayerResource*>(resource_);
    if (!param || !resource) {
        return Status(KRNERR_MODEL_ERR, "Error: ConvLayerParam or ConvLayerResource is empty");
    }
    const DataType data_type = outputs[0]->GetBlobDesc().data_type;
    // Each kernel below uses one element type for both input and output, so mixed types are
    // refused before any pointer is reinterpreted.
    if (inputs[0]->GetBlobDesc().data_type != data_type) {
        return Status(KRNERR_LAYER_ERR, "data type not support in conv3d");
    }
    const bool int8 = data_type == DATA_TYPE_INT8;
    if (int8) {
        // A constant-folding run skipped Init's preparation.
        RETURN_ON_NEQ(BuildConvInt8Scales(param, resource, inputs, outputs, &scale_buffer_, &add_scale_buffer_),
                      KRN_OK);
    }
    // For int8 the handle's data is passed whatever has_bias says, which is why CheckConvShapes
    // also ignores that flag for int8 when it measures a bias.
    const void* bias = int8 || param->has_bias != 0 ? resource->bias_handle.data<void>() : nullptr;
    // The record lists the innermost axis first: index 0 is width, 1 height, 2 depth. The kernel
    // takes depth first, hence the reversed order in the calls. Pads come as begin and end pairs
    // per axis, so the begin pads of depth, height and width are p[4], p[2] and p[0].
    const std::vector<int>& s = param->strides;
    const std::vector<int>& k = param->kernels;
    const std::vector<int>& p = param->pads;
    const std::vector<int>& d = param->dilations;
    void* in      = BlobData<void>(inputs[0]);
    void* out     = BlobData<void>(outputs[0]);
    const void* w = resource->filter_handle.data<void>();
    const DimsVector& in_dims  = inputs[0]->GetBlobDesc().dims;
    const DimsVector& out_dims = outputs[0]->GetBlobDesc().dims;
    if (data_type == DATA_TYPE_FLOAT) {
        NaiveConv3D<float, float, float, float>(in, out, w, bias, in_dims, out_dims, s[2], s[1], s[0], k[2], k[1],
                                                k[0], p[4], p[2], p[0], param->group, d[2], d[1], d[0],
                                                param->activation_type, nullptr, 0, 0, nullptr, nullptr);
    } else if (data_type == DATA_TYPE_BFP16) {
        // Only the blobs are bfloat16; filter and bias stay float, matching the float filter
        // CheckConvShapes demands for outputs that are not int8.
        NaiveConv3D<bfp16_struct, float, float, bfp16_struct>(in, out, w, bias, in_dims, out_dims, s[2], s[1], s[0],
                                                              k[2], k[1], k[0], p[4], p[2], p[0], param->group, d[2],
                                                              d[1], d[0], param->activation_type, nullptr, 0, 0,
                                                              nullptr, nullptr);
    } else if (int8) {
        // BuildOutputRatio writes one ratio per output channel even when the weight scales were a
        // single value, so the scale count is oc, not the length of the original list.
        const int oc       = out_dims[1];
        const bool fused   = param->fusion_type != 0;
        NaiveConv3D<int8_t, int8_t, int, int8_t>(in, out, w, bias, in_dims, out_dims, s[2], s[1], s[0], k[2], k[1],
                                                 k[0], p[4], p[2], p[0], param->group, d[2], d[1], d[0],
                                                 param->activation_type, scale_buffer_.data<float>(), oc,
                                                 param->fusion_type, fused ? BlobData<void>(inputs[1]) : nullptr,
                                                 add_scale_buffer_.data<float>());
    } else {
        return Status(KRNERR_LAYER_ERR, "data type not support in conv3d");
    }
    return Status();
}

REGISTER_CPU_ACC(CpuConv3DLayerAcc, LAYER_CONVOLUTION_3D);

}  // namespace krni
