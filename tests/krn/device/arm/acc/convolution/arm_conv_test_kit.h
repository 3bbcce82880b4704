#ifndef NIMBO_TESTS_KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_TEST_KIT_H_
#define NIMBO_TESTS_KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_TEST_KIT_H_

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "krn/device/arm/acc/convolution/arm_conv_layer_acc.h"
#include "krn/device/arm/arm_context.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "support/blob_factory.h"

namespace arm_conv_test {

// One convolution layer's geometry, built by chained setters from a 4 -> 4
// channel 3x3 layer on a 6x6 input with bias and no activation.
struct ConvCase {
    int n = 1, ic = 4, ih = 6, iw = 6, oc = 4, kh = 3, kw = 3, sh = 1, sw = 1;
    int pt = 0, pb = 0, pl = 0, pr = 0, dh = 1, dw = 1, group = 1, activation = 0;
    bool bias = true;
    std::set<std::string> flags;

    ConvCase& In(int channels, int height, int width, int batch = 1);
    ConvCase& Out(int channels);
    ConvCase& Kernel(int height, int width);
    ConvCase& Stride(int height, int width);
    ConvCase& Pads(int top, int bottom, int left, int right);
    ConvCase& Dilation(int height, int width);
    ConvCase& Group(int g);
    ConvCase& Act(int a);
    ConvCase& NoBias();
    ConvCase& Flag(const std::string& flag);

    int OutH() const;
    int OutW() const;
    std::string Name() const;
};

// The layer's record and a deterministic resource (float unless asked).
std::shared_ptr<krni::ConvLayerParam> MakeConvParam(const ConvCase& c);
std::shared_ptr<krni::ConvLayerResource> MakeConvResource(const ConvCase& c,
                                                          krni::DataType filter_type = krni::DATA_TYPE_FLOAT);
// Deterministic values in about [-scale, scale].
std::vector<float> ConvWave(size_t count, float scale, int seed);

// The case through the cross-device harness: the CPU device against the ARM
// device on input ConvWave(.., 1.5, 6) and output of the data type, within the
// harness's tolerance for it.
void ExpectArmMatchesCpu(const ConvCase& c, krni::DataType data_type = krni::DATA_TYPE_FLOAT);

// The convolution in double precision, taps outside the input skipped, and
// for each output the sum of the magnitudes of its terms (bias included).
struct DirectResult {
    std::vector<double> value;
    std::vector<double> magnitude;
};
DirectResult DirectConvolution(const ConvCase& c, const std::vector<float>& x, const std::vector<float>& w,
                               const std::vector<float>& b);
double ActivateDouble(double v, int activation);

#ifdef NIMBO_HAVE_OPENCV_DNN
// One layer of OpenCV's network module, one thread: "Convolution" with an
// OIHW filter, or with `transposed` "Deconvolution" with an IOHW filter
// (both as stored here); the case's kernel, stride, top and left pads,
// dilation, group and bias (no activation). Output in NCHW order.
std::vector<float> OpenCvConvLayer(const ConvCase& c, bool transposed, const std::vector<float>& x,
                                   const std::vector<float>& w, const std::vector<float>& b);
#endif

// An ArmConvLayerAcc with ARM blobs (NC4HW4 of the data type) in a context
// that may be shared with another run.
class ArmConvRun {
public:
    explicit ArmConvRun(const ConvCase& c, krni::DataType data_type = krni::DATA_TYPE_FLOAT,
                        krni::ArmContext* context = nullptr, krni::DataType filter_type = krni::DATA_TYPE_FLOAT);

    // Init then Reshape, as a network runs them.
    krni::Status Init();
    // Init, Reshape and Forward of another implementation object on the same blobs.
    krni::Status RunWith(krni::ArmLayerAcc& impl);
    krni::Status Forward();
    // New input size: blobs resized and refilled, then the acc's Reshape.
    krni::Status Reshape(int ih, int iw);

    // Output in NCHW order, widened to float.
    std::vector<float> Output();
    // Expects the output within rel * (sum of |terms|) of the direct loop,
    // after the activation.
    void ExpectMatchesDirect(double rel);

    ConvCase shape;
    std::shared_ptr<krni::ConvLayerParam> param;
    std::shared_ptr<krni::ConvLayerResource> resource;
    std::vector<float> x;
    krni::Blob* input = nullptr;
    krni::Blob* output = nullptr;
    // {input} and {output}, kept so that a forward builds no vector.
    std::vector<krni::Blob*> inputs, outputs;
    krni::ArmConvLayerAcc acc;
    krni::ArmContext* context;

private:
    void MakeBlobs();

    krni::DataType data_type_;
    krni::ArmContext own_context_;
    nimbo_test::BlobFactory blobs_;
};

}  // namespace arm_conv_test

#endif  // NIMBO_TESTS_KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_TEST_KIT_H_
