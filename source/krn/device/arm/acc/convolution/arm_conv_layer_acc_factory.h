#ifndef KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_LAYER_ACC_FACTORY_H_
#define KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_LAYER_ACC_FACTORY_H_

#include <memory>
#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"

namespace krni {

// The implementation choice of the ARM convolution, also asked by the group
// convolution for its groups. Each function replaces `impl` by a new object
// of the class the first preference test picks, unless `impl` already holds
// that class or one derived from it; the new object has no buffers yet.
class ArmConvLayerAccFactory {
public:
    // Float and bfloat16, in this order: three input channels (C3), Winograd
    // 3x3, 1x1 with output channels a multiple of 4, depthwise (stride-1 3x3
    // and 5x5, else general), and the common class when impl is still empty.
    static void CreateImpFP(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs, LayerParam* param,
                            std::shared_ptr<ArmLayerAcc>& impl);
    // Int8, in this order: depthwise, 1x1, Winograd (never preferred),
    // indirect, and the common int8 class when impl is still empty.
    static void CreateImpInt8(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs, LayerParam* param,
                              std::shared_ptr<ArmLayerAcc>& impl);
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_LAYER_ACC_FACTORY_H_
