/*
 * Chooses the class that runs a convolution by asking candidate classes in turn whether they suit
 * the parameters and blobs; the first yes wins, so the order of the tests is part of the choice.
 * The result comes back through impl, which the caller keeps between calls. A newly made object
 * still needs its own Init, which ArmConvLayerAcc::Init calls next.
 */
#include "krn/device/arm/acc/convolution/arm_conv_layer_acc_factory.h"

#include "krn/device/arm/acc/convolution/arm_conv_layer_1x1.h"
#include "krn/device/arm/acc/convolution/arm_conv_layer_3x3.h"
#include "krn/device/arm/acc/convolution/arm_conv_layer_c3.h"
#include "krn/device/arm/acc/convolution/arm_conv_int8_layer_1x1.h"
#include "krn/device/arm/acc/convolution/arm_conv_int8_layer_common.h"
#include "krn/device/arm/acc/convolution/arm_conv_int8_layer_depthwise.h"
#include "krn/device/arm/acc/convolution/arm_conv_int8_layer_indirect.h"
#include "krn/device/arm/acc/convolution/arm_conv_int8_layer_winograd.h"
#include "krn/device/arm/acc/convolution/arm_conv_layer_depthwise_s1.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"

namespace krni {

namespace {

// Keeps an object of the class (or of a class derived from it), else makes one.
template <typename C>
void KeepOrCreate(std::shared_ptr<ArmLayerAcc>& impl) {
    // The cast of an empty impl gives null, so a first use and a change of class both end in
    // creation.
    if (!dynamic_cast<C*>(impl.get())) {
        impl = std::make_shared<C>();
    }
}

}  // namespace

void ArmConvLayerAccFactory::CreateImpFP(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                                         LayerParam* param, std::shared_ptr<ArmLayerAcc>& impl) {
    auto* conv = dynamic_cast<ConvLayerParam*>(param);
    // Comes first because later tests can overlap with it: a group 1, 3x3 layer with 3 input and
    // 64 output channels stops here and never reaches the Winograd test.
    if (ArmConvLayerC3::isPrefered(conv, inputs, outputs)) {
        KeepOrCreate<ArmConvLayerC3>(impl);
    } else if (ArmConvLayer3x3::isPrefered(conv, inputs, outputs)) {
        KeepOrCreate<ArmConvLayer3x3>(impl);
    } else if (ArmConvLayer1x1::isPrefered(conv, inputs, outputs)) {
        KeepOrCreate<ArmConvLayer1x1>(impl);
    } else if (ArmConvLayerDepthwise::isPrefered(conv, inputs, outputs)) {
        if (ArmConvLayerDepthwiseS1::isPrefered(conv, inputs, outputs)) {
            KeepOrCreate<ArmConvLayerDepthwiseS1>(impl);
        } else {
            KeepOrCreate<ArmConvLayerDepthwise>(impl);
        }
    }
    // When no test above says yes, an object from an earlier call stays, whatever its class.
    if (!impl) {
        impl = std::make_shared<ArmConvLayerCommon>();
    }
}

void ArmConvLayerAccFactory::CreateImpInt8(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                                           LayerParam* param, std::shared_ptr<ArmLayerAcc>& impl) {
    auto* conv = dynamic_cast<ConvLayerParam*>(param);
    if (ArmConvInt8LayerDepthwise::isPrefered(conv, inputs, outputs)) {
        KeepOrCreate<ArmConvInt8LayerDepthwise>(impl);
    } else if (ArmConvInt8Layer1x1::isPrefered(conv, inputs, outputs)) {
        KeepOrCreate<ArmConvInt8Layer1x1>(impl);
    } else if (ArmConvInt8LayerWinograd::isPrefered(conv, inputs, outputs)) {
        KeepOrCreate<ArmConvInt8LayerWinograd>(impl);
    } else if (ArmConvInt8LayerIndirect::isPrefered(conv, inputs, outputs)) {
        KeepOrCreate<ArmConvInt8LayerIndirect>(impl);
    } else if (!impl && ArmConvInt8LayerCommon::isPrefered(conv, inputs, outputs)) {
        // Unlike the float side there is no unconditional fallback: impl can stay empty, and
        // ArmConvLayerAcc::Init then returns KRNERR_UNSUPPORT_NET.
        impl = std::make_shared<ArmConvInt8LayerCommon>();
    }
}

}  // namespace krni
