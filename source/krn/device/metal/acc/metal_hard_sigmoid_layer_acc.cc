/*
 * Prepares the record for a hard sigmoid kernel: the shape, the two coefficients and the input
 * range over which the result is not clamped. Binding and dispatch are not overridden here and
 * come from the unary base class.
 */
#include "krn/device/metal/acc/metal_hard_sigmoid_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/activation_layer_param.h"

namespace krni {

MetalHardSigmoidLayerAcc::~MetalHardSigmoidLayerAcc() = default;

Status MetalHardSigmoidLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs,
                                                     const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<HardSigmoidLayerParam*>(layer_param_);
    if (!param) {
        LOGE("Error: HardSigmoidLayerParam is nil\n");
        return Status(KRNERR_MODEL_ERR, "HardSigmoidLayerParam is nil");
    }
    const DimsVector& dims = outputs[0]->GetBlobDesc().dims;
    MetalHardSigmoidParams record = {};
    // The output dims serve as both input and output shape, as the operation works element by
    // element.
    FillMetalUnaryShape(dims, dims, &record);
    record.alpha = param->alpha;
    record.beta = param->beta;
    // These are the points where alpha * x + beta reaches 0 and 1. With alpha 0.2 and beta 0.5
    // they are -2.5 and 2.5.
    record.min_x = -param->beta / param->alpha;
    record.max_x = (1.0f - param->beta) / param->alpha;
    record.batch = DimsFunctionUtils::GetDim(dims, 0);
    return NewMetalParamBuffer(record, &param_buffer_);
}

std::string MetalHardSigmoidLayerAcc::KernelName(const std::vector<Blob*>& inputs,
                                                 const std::vector<Blob*>& outputs) {
    return "hard_sigmoid";
}

REGISTER_METAL_ACC(MetalHardSigmoidLayerAcc, LAYER_HARDSIGMOID);
REGISTER_METAL_LAYOUT(LAYER_HARDSIGMOID, DATA_FORMAT_NC4HW4);

}  // namespace krni
