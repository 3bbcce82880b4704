/*
 * Holds a place for int8 Winograd in the choice of convolutions: isPrefered turns every layer
 * down, and DoForward returns an error instead of computing. Init still sets up the base state and
 * fusion settings.
 */
#include "krn/device/arm/acc/convolution/arm_conv_int8_layer_winograd.h"

#include "krn/core/macro.h"

namespace krni {

ArmConvInt8LayerWinograd::~ArmConvInt8LayerWinograd() = default;

// Reads none of its arguments, so a null param or empty lists give the same answer.
bool ArmConvInt8LayerWinograd::isPrefered(ConvLayerParam*, const std::vector<Blob*>&, const std::vector<Blob*>&) {
    return false;
}

Status ArmConvInt8LayerWinograd::Init(Context* context, LayerParam* param, LayerResource* resource,
                                      const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(ArmLayerAcc::Init(context, param, resource, inputs, outputs), KRN_OK);
    RETURN_ON_NEQ(setFusionParam(inputs, outputs), KRN_OK);
    // Reshape prepares no buffers, so nothing here depends on the blob sizes.
    return Reshape(inputs, outputs);
}

Status ArmConvInt8LayerWinograd::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    ArmLayerAcc::Reshape(inputs, outputs);
    return Status();
}

Status ArmConvInt8LayerWinograd::DoForward(const std::vector<Blob*>&, const std::vector<Blob*>&) {
    // Never chosen (isPrefered is false): no int8 Winograd kernel exists.
    return Status(KRNERR_LAYER_ERR, "ARM int8 Winograd convolution is not implemented");
}

}  // namespace krni
