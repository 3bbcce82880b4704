/*
 * Runs a 1-D convolution in two stages: Reshape validates the record, weights and blob dims, then
 * Forward hands raw pointers and the first-axis geometry to NaiveConv1D. Forward checks only the
 * records and data types, so it relies on a Reshape that succeeded for the same blobs. Both fetch
 * the record and weights from the base class members by dynamic_cast, and a wrong type shows up as
 * null.
 */
#include "krn/device/cpu/acc/cpu_conv_1d_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_conv_acc_utils.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/naive_compute/naive_compute.h"

namespace krni {

CpuConv1DLayerAcc::CpuConv1DLayerAcc() : CpuScaledConvLayerAcc(LAYER_CONVOLUTION_1D) {}

CpuConv1DLayerAcc::~CpuConv1DLayerAcc() = default;

Status CpuConv1DLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return CheckConvShapes(dynamic_cast<ConvLayerParam*>(param_), dynamic_cast<ConvLayerResource*>(resource_), inputs,
                           outputs, 1, false);
}

Status CpuConv1DLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param    = dynamic_cast<ConvLayerParam*>(param_);
    auto* resource = dynamic_cast<ConvLayerResource*>(resource_);
    if (!param || !resource) {
        return Status(KRNERR_MODEL_ERR, "Error: ConvLayerParam or ConvLayerResource is empty");
    }
    if (outputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT ||
        inputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT) {
        return Status(KRNERR_LAYER_ERR, "data type not support in conv");
    }
    // The has_bias flag decides, not the buffer: with has_bias at 0 the kernel gets a null bias
    // even if the handle holds data.
    const void* bias = param->has_bias != 0 ? resource->bias_handle.data<void>() : nullptr;
    // Only the begin pad, pads[0], is passed; the output length comes from the output dims.
    NaiveConv1D<float, float, float, float>(BlobData<void>(inputs[0]), BlobData<void>(outputs[0]),
                                            resource->filter_handle.data<void>(), bias, inputs[0]->GetBlobDesc().dims,
                                            outputs[0]->GetBlobDesc().dims, param->strides[0], param->kernels[0],
                                            param->pads[0], param->group, param->dilations[0],
                                            param->activation_type, nullptr, 0, 0, nullptr, nullptr);
    return Status();
}

REGISTER_CPU_ACC(CpuConv1DLayerAcc, LAYER_CONVOLUTION_1D);

}  // namespace krni
