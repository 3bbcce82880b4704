#ifndef NIMBO_TESTS_KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_INT8_TEST_KIT_H_
#define NIMBO_TESTS_KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_INT8_TEST_KIT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "support/arm_layer_harness.h"

namespace arm_conv_int8_test {

// One int8 convolution: geometry, scales (one value serves every channel),
// fusion and activation.
struct Int8ConvCase {
    std::string name;
    int batch, ic, oc, h, w, k, stride, pad, dilation;
    std::vector<float> w_scale = {0.0005f};
    std::vector<float> y_scale = {0.5f};
    int activation = 0;
    int fusion = 0;
    int group = 1;
    int OutH() const { return (h + 2 * pad - dilation * (k - 1) - 1) / stride + 1; }
    int OutW() const { return (w + 2 * pad - dilation * (k - 1) - 1) / stride + 1; }
};

// Harness with the layer (int8 OIHW weights, int32 bias), its int8 input
// (scale 0.1), an add input when fused (scale 0.2) and an int8 output; keeps
// the values for the reference.
struct Int8ConvRig {
    explicit Int8ConvRig(const Int8ConvCase& c);
    // The exact int64 sum, then the kernels' single-precision epilogue.
    std::vector<float> Reference() const;

    // After h->Init (which gives the blobs dims and memory): `impl` alone on
    // the rig's blobs in the rig's own context, Init, Reshape and Forward. The
    // output in NCHW order, or empty when a step fails (*status tells).
    std::vector<float> RunImpl(krni::ArmLayerAcc& impl, krni::Status* status = nullptr);
    // After h->Init: `impl`, set up on another rig of the same layer, reshaped
    // to this rig's blobs and forwarded; the output, or empty on a failure.
    std::vector<float> RunReshaped(krni::ArmLayerAcc& impl);
    // After h->Init: the implementation ArmConvLayerAcc picks for the layer on
    // the rig's blobs; null when its Init fails.
    std::shared_ptr<krni::ArmLayerAcc> ChosenImpl(krni::Status* status = nullptr);
    std::vector<krni::Blob*> Inputs();
    // After h->Init: stale bytes in the whole output, the layer's Forward,
    // then the reference and zeros in every pad lane.
    void ExpectLayerMatchesReference();

    Int8ConvCase cs;
    std::shared_ptr<krni::ConvLayerParam> param;
    std::shared_ptr<krni::ConvLayerResource> resource;
    std::vector<int8_t> weights, x, add;
    std::vector<int32_t> bias;
    std::unique_ptr<nimbo_test::ArmLayerHarness> h;
    krni::ArmContext context;
    std::vector<std::shared_ptr<krni::ArmLayerAcc>> kept;
};

}  // namespace arm_conv_int8_test

#endif  // NIMBO_TESTS_KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_INT8_TEST_KIT_H_
