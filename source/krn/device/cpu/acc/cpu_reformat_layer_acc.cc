#include "krn/device/cpu/acc/cpu_reformat_layer_acc.h"

#include "krn/core/blob_int8.h"
#include "krn/interpreter/layer_param/int_scale_resource.h"
#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_tensor_utils.h"
#include "krn/interpreter/layer_param/reformat_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/dims_function_utils.h"
#include "krn/utils/naive_compute/naive_compute.h"

namespace krni {

namespace {

Status SetReformatType(LayerParam* layer_param) {
    auto* param = dynamic_cast<ReformatLayerParam*>(layer_param);
    if (!param) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    if (param->src_type == DATA_TYPE_FLOAT && param->dst_type == DATA_TYPE_INT8) {
        param->reformat_type = 0;
    } else if (param->src_type == DATA_TYPE_INT8 && param->dst_type == DATA_TYPE_FLOAT) {
        param->reformat_type = 1;
    } else {
        return Status(KRNERR_LAYER_ERR, "Error: cpu layer acc got unsupported data type.");
    }
    return Status();
}

Status NoScales() {
    return Status(KRNERR_PARAM_ERR, "Error: int8 blob of reformat has no valid scales");
}

// The scales of the int8 side of a conversion to or from `output`: one
// serves every channel, otherwise one per channel of dims[1], with zero
// points alongside (none means 0); NoScales otherwise.
Status ChannelScales(Blob* int8_side, Blob* output, IntScaleResource** found) {
    auto* blob_int8 = dynamic_cast<BlobInt8*>(int8_side);
    IntScaleResource* resource = blob_int8 ? blob_int8->GetIntResource() : nullptr;
    if (!resource) {
        return NoScales();
    }
    const int channels = DimsFunctionUtils::GetDim(output->GetBlobDesc().dims, 1);
    const int scales = resource->scale_handle.GetBytesSize() / static_cast<int>(sizeof(float));
    const int zero_points = resource->zero_point_handle.GetBytesSize();
    if (scales < 1 || (scales != 1 && scales < channels) || (zero_points != 0 && zero_points < scales)) {
        return NoScales();
    }
    *found = resource;
    return Status();
}

}  // namespace

Status CpuReformatLayerAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                                 const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(SetReformatType(param), KRN_OK);
    return CpuLayerAcc::Init(context, param, resource, inputs, outputs);
}

Status CpuReformatLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(SetReformatType(param_), KRN_OK);
    // Scales that do not cover the channels at these dims fail every forward:
    // refused when the instance is made or reshaped, naming the layer.
    auto* param = dynamic_cast<ReformatLayerParam*>(param_);
    for (size_t i = 0; i < inputs.size() && i < outputs.size(); ++i) {
        Blob* int8_side = param->reformat_type == 1 ? inputs[i] : outputs[i];
        IntScaleResource* resource = nullptr;
        if (int8_side->GetBlobDesc().data_type == DATA_TYPE_INT8) {
            RETURN_ON_NEQ(ChannelScales(int8_side, outputs[i], &resource), KRN_OK);
        }
    }
    return Status();
}

Status CpuReformatLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(SetReformatType(param_), KRN_OK);
    auto* param = dynamic_cast<ReformatLayerParam*>(param_);
    if (outputs.size() < inputs.size()) {
        return Status(KRNERR_PARAM_ERR, "Error: layer has too few outputs");
    }
    for (size_t i = 0; i < inputs.size(); ++i) {
        Blob* input  = inputs[i];
        Blob* output = outputs[i];
        RETURN_ON_NEQ(CheckSameCount("CpuReformatLayerAcc", input, output), KRN_OK);
        Blob* int8_side = param->reformat_type == 1 ? input : output;
        if (int8_side->GetBlobDesc().data_type != DATA_TYPE_INT8 ||
            (param->reformat_type == 1 ? output : input)->GetBlobDesc().data_type != DATA_TYPE_FLOAT) {
            return Status(KRNERR_LAYER_ERR, "Error: cpu layer acc got unsupported data type.");
        }
        IntScaleResource* resource = nullptr;
        RETURN_ON_NEQ(ChannelScales(int8_side, output, &resource), KRN_OK);
        const DimsVector& dims = output->GetBlobDesc().dims;
        const int channels     = DimsFunctionUtils::GetDim(dims, 1);
        const int scales       = resource->scale_handle.GetBytesSize() / static_cast<int>(sizeof(float));
        const int zero_points  = resource->zero_point_handle.GetBytesSize();
        std::vector<int8_t> zeros;
        const int8_t* zero = resource->zero_point_handle.data<int8_t>();
        if (zero_points == 0) {
            zeros.assign(scales, 0);
            zero = zeros.data();
        }
        const float* scale = resource->scale_handle.data<float>();
        const int length   = scales == 1 ? 1 : channels;
        if (param->reformat_type == 0) {
            NaiveQuantBias(BlobData<float>(input), scale, zero, length, BlobData<int8_t>(output), dims);
        } else {
            NaiveDequantBias(BlobData<int8_t>(input), scale, zero, length, BlobData<float>(output), dims);
        }
    }
    return Status();
}

REGISTER_CPU_ACC(CpuReformatLayerAcc, LAYER_REFORMAT);

}  // namespace krni
