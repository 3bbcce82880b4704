#ifndef NIMBO_TESTS_KRN_DEVICE_ARM_ACC_DECONVOLUTION_ARM_DECONV_TEST_KIT_H_
#define NIMBO_TESTS_KRN_DEVICE_ARM_ACC_DECONVOLUTION_ARM_DECONV_TEST_KIT_H_

#include <memory>
#include <vector>

#include "../convolution/arm_conv_test_kit.h"
#include "krn/device/arm/acc/deconvolution/arm_deconv_layer_acc.h"

namespace arm_deconv_test {

// Output size of the transposed convolution of the case.
int DeconvOutH(const arm_conv_test::ConvCase& c);
int DeconvOutW(const arm_conv_test::ConvCase& c);

// An ArmDeconvLayerAcc on ARM blobs (NC4HW4 of the data type) with a GIOHW
// filter of deterministic values.
struct ArmDeconvRun {
    explicit ArmDeconvRun(const arm_conv_test::ConvCase& c, krni::DataType data_type = krni::DATA_TYPE_FLOAT,
                          krni::DataType filter_type = krni::DATA_TYPE_FLOAT);

    // Init then Reshape, as a network runs them.
    krni::Status Init();
    // Init, Reshape and Forward of another implementation object on the same blobs.
    krni::Status RunWith(krni::ArmLayerAcc& impl);
    krni::Status Forward();
    // New input size: blobs resized and refilled, then the acc's Reshape.
    krni::Status Reshape(int ih, int iw);
    // Expects the output within rel * (sum of |terms|) of the transposed
    // convolution in double precision, with bias and activation.
    void ExpectMatchesDirect(double rel);

    arm_conv_test::ConvCase shape;
    std::shared_ptr<krni::ConvLayerParam> param;
    std::shared_ptr<krni::ConvLayerResource> resource;
    std::vector<float> x, w, b;
    krni::Blob* input = nullptr;
    krni::Blob* output = nullptr;
    std::vector<krni::Blob*> inputs, outputs;
    krni::ArmContext context;
    krni::ArmDeconvLayerAcc acc;

private:
    void MakeBlobs();

    krni::DataType data_type_;
    nimbo_test::BlobFactory blobs_;
};

}  // namespace arm_deconv_test

#endif  // NIMBO_TESTS_KRN_DEVICE_ARM_ACC_DECONVOLUTION_ARM_DECONV_TEST_KIT_H_
