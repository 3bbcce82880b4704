#ifndef KRN_DEVICE_ARM_ACC_ARM_GELU_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_GELU_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"

namespace krni {

// LAYER_GELU on float NC4HW4 blobs: y = x * Phi(x), Phi the standard normal
// distribution function. At precision 0 and 1 Phi comes from erf (through a
// rational-exponential erfc fit, about 1e-7 absolute); at any other precision
// from the tanh approximation. Pad lanes stay 0.
class ArmGeluLayerAcc : public ArmLayerAcc {
public:
    ~ArmGeluLayerAcc() override;

protected:
    // The types DoForward computes (float): the layer refuses others, as
    // quantised int8, when the instance is made.
    bool DataTypeSupported(DataType data_type) override;
    // 0x3000 naming the data type for a first input or output that is not float;
    // 0x3000 "ArmGeluLayerAcc input and output shapes differ" otherwise when
    // they do.
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

// The two forms over `count` floats (a multiple of 4), in place allowed.
void GeluTanhForm(const float* src, float* dst, long count);
void GeluErfForm(const float* src, float* dst, long count);

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_GELU_LAYER_ACC_H_
