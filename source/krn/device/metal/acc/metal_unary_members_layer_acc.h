#ifndef KRN_DEVICE_METAL_ACC_METAL_UNARY_MEMBERS_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_UNARY_MEMBERS_LAYER_ACC_H_

#include <string>
#include <vector>

#include "krn/device/metal/acc/metal_unary_layer_acc.h"

namespace krni {

// Twelve more members of the one-operand family: nine that only name their
// kernel, and Selu, Clip and Pow, whose records carry their parameters
// after the eight shape words (no zero word), then the batch.
DECLARE_METAL_UNARY_ACC(MetalSqrtLayerAcc, "sqrt");
DECLARE_METAL_UNARY_ACC(MetalSinLayerAcc, "sin");
DECLARE_METAL_UNARY_ACC(MetalAsinLayerAcc, "asin");
DECLARE_METAL_UNARY_ACC(MetalAtanLayerAcc, "atan");
DECLARE_METAL_UNARY_ACC(MetalTanhLayerAcc, "tanh");
DECLARE_METAL_UNARY_ACC(MetalLogLayerAcc, "log");
DECLARE_METAL_UNARY_ACC(MetalExpLayerAcc, "exp");
DECLARE_METAL_UNARY_ACC(MetalSoftplusLayerAcc, "softplus");
DECLARE_METAL_UNARY_ACC(MetalRelu6LayerAcc, "relu6");

// "selu" with MetalSeluParams. 0x4000 "SeluLayerParam is nil" without a
// SeluLayerParam (the previous record stays).
class MetalSeluLayerAcc : public MetalUnaryLayerAcc {
protected:
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

// "clip" with MetalClipParams. 0x4000 "ClipLayerParam is nil".
class MetalClipLayerAcc : public MetalUnaryLayerAcc {
protected:
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

// "pow" with MetalPowParams: (x * scale + shift) ^ exponent. 0x4000
// "PowLayerParam is nil".
class MetalPowLayerAcc : public MetalUnaryLayerAcc {
protected:
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_UNARY_MEMBERS_LAYER_ACC_H_
