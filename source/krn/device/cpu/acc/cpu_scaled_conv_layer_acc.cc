/*
 * Prepares what 1-D and 3-D convolutions share before they run. Init swaps the resource for a
 * float form, lets the base class set itself up on that, and then derives int8 scales from what
 * the base class stored.
 */
#include "krn/device/cpu/acc/cpu_scaled_conv_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_acc_helpers.h"
#include "krn/device/cpu/acc/cpu_conv_acc_utils.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"

namespace krni {

CpuScaledConvLayerAcc::CpuScaledConvLayerAcc(LayerType type) : type_(type) {}

CpuScaledConvLayerAcc::~CpuScaledConvLayerAcc() = default;

Status CpuScaledConvLayerAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                                   const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // The conversion has to come first, because the base Init receives its result. The member
    // keeps that resource alive for as long as resource_ is in use.
    RETURN_ON_NEQ(ConvertToFloatResource(type_, resource, &float_resource_), KRN_OK);
    RETURN_ON_NEQ(CpuLayerAcc::Init(context, param, float_resource_.get(), inputs, outputs), KRN_OK);
    if (runtime_mode_ != RUNTIME_MODE_NORMAL) {
        return Status();
    }
    auto* conv_param    = dynamic_cast<ConvLayerParam*>(param_);
    auto* conv_resource = dynamic_cast<ConvLayerResource*>(resource_);
    if (!conv_param || !conv_resource) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    if (outputs[0]->GetBlobDesc().data_type != DATA_TYPE_INT8) {
        return Status();
    }
    return BuildConvInt8Scales(conv_param, conv_resource, inputs, outputs, &scale_buffer_, &add_scale_buffer_);
}

}  // namespace krni
