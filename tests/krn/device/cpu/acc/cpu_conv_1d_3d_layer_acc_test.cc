/*
 * Checks the 1D and 3D convolution kernels against small loops written out in the tests, then
 * checks what they refuse. Param builds the layer parameter, BlobFactory makes the blobs and
 * weight buffers, and RunAcc runs the kernel and returns its status. Each test first computes a
 * float result and then reuses the same parameter and resource for a refused run, so the order of
 * the two halves matters where the resource is changed in between.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "krn/device/cpu/acc/cpu_conv_1d_layer_acc.h"
#include "krn/device/cpu/acc/cpu_conv_3d_layer_acc.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "support/blob_factory.h"
#include "support/layer_harness.h"

namespace krni {
namespace {

using nimbo_test::BlobFactory;
using nimbo_test::RunAcc;

// Pads take two entries per spatial axis, while kernels, strides and dilations take one. The bias
// flag is fixed at 1, so a resource used with this needs a bias buffer.
std::shared_ptr<ConvLayerParam> Param(std::vector<int> kernels, std::vector<int> strides, std::vector<int> pads,
                                      std::vector<int> dilations, int group, int activation) {
    auto p       = std::make_shared<ConvLayerParam>();
    p->kernels   = std::move(kernels);
    p->strides   = std::move(strides);
    p->pads      = std::move(pads);
    p->dilations = std::move(dilations);
    p->group     = group;
    p->has_bias  = 1;
    p->activation_type = activation;
    return p;
}

TEST(CpuConv1DLayerAccTest, FloatWithGroupsAndDilation) {
    // (1, 2, 6), two groups, kernel 2, dilation 2, pad 1, stride 2: Lo = 3.
    const std::vector<float> x = {1, 2, 3, 4, 5, 6, -1, 0, 2, 1, -3, 4};
    ConvLayerResource resource;
    resource.filter_handle = BlobFactory::Buffer({1, -1, 2, 0.5f});
    resource.bias_handle   = BlobFactory::Buffer({0.5f, -10});
    BlobFactory blobs;
    Blob* in  = blobs.Make({1, 2, 6}, DATA_TYPE_FLOAT, x);
    Blob* out = blobs.Make({1, 2, 3});
    auto param = Param({2}, {2}, {1, 1}, {2}, 2, 1);
    ASSERT_EQ(RunAcc(LAYER_CONVOLUTION_1D, param.get(), &resource, {in}, {out}), KRN_OK);
    // Output j reads positions 2j - 1 and 2j + 1.
    std::vector<float> want;
    for (int c = 0; c < 2; ++c) {
        for (int j = 0; j < 3; ++j) {
            const int a = 2 * j - 1, b = 2 * j + 1;
            float v     = c == 0 ? 0.5f : -10.0f;
            // Padding adds nothing: for j = 0 the first tap falls on position -1 and is skipped.
            // The second tap needs no test, as 2j + 1 is at most 5 in an input of length 6.
            if (a >= 0) v += x[c * 6 + a] * (c == 0 ? 1.0f : 2.0f);
            v += x[c * 6 + b] * (c == 0 ? -1.0f : 0.5f);
            want.push_back(std::max(v, 0.0f));
        }
    }
    EXPECT_EQ(BlobFactory::Values(out), want);

    BlobInt8* qin  = blobs.MakeInt8({1, 2, 6}, {}, {1.0f});
    BlobInt8* qout = blobs.MakeInt8({1, 2, 3}, {}, {1.0f});
    // Weight scale and int8 filter replace the float ones so that the kernel gets through its
    // setup and the refusal comes from the run itself.
    resource.scale_handle = BlobFactory::Buffer({1.0f});
    resource.filter_handle = BlobFactory::Buffer({1, -1, 2, 1}, DATA_TYPE_INT8);
    const Status int8 = RunAcc(LAYER_CONVOLUTION_1D, param.get(), &resource, {qin}, {qout});
    EXPECT_EQ(static_cast<int>(int8), KRNERR_LAYER_ERR);  // initialises, then refuses to run
    EXPECT_EQ(int8.message(), "data type not support in conv");
}

TEST(CpuConv3DLayerAccTest, FloatOnNcdhwOnly) {
    // One channel, 2 x 2 x 3 input, kernel (d, h, w) = (2, 1, 2), stride 1.
    std::vector<float> x(12);
    for (int i = 0; i < 12; ++i) x[i] = static_cast<float>(i * i % 7) - 2;
    const std::vector<float> w = {1, 2, -1, 0.5f};  // [kd][kh][kw]
    ConvLayerResource resource;
    resource.filter_handle = BlobFactory::Buffer(w);
    resource.bias_handle   = BlobFactory::Buffer({0.25f});
    // The kernel sizes read the same from either end, so this case does not depend on whether
    // depth or width comes first.
    auto param = Param({2, 1, 2}, {1, 1, 1}, {0, 0, 0, 0, 0, 0}, {1, 1, 1}, 1, 0);
    BlobFactory blobs;
    Blob* in  = blobs.Make({1, 1, 2, 2, 3}, DATA_TYPE_FLOAT, x);
    Blob* out = blobs.Make({1, 1, 1, 2, 2});
    ASSERT_EQ(RunAcc(LAYER_CONVOLUTION_3D, param.get(), &resource, {in}, {out}), KRN_OK);
    std::vector<float> want;
    for (int oh = 0; oh < 2; ++oh)
        for (int ow = 0; ow < 2; ++ow) {
            float v = 0;
            // Kernel height is 1, so no loop over it is needed. For output (0, 0) the taps give -2
            // * 1 + -1 * 2 + -1 * -1 + -2 * 0.5 = -4, and the bias makes it -3.75, which float
            // holds exactly.
            for (int kd = 0; kd < 2; ++kd)
                for (int kw = 0; kw < 2; ++kw) v += x[(kd * 2 + oh) * 3 + ow + kw] * w[kd * 2 + kw];
            want.push_back(v + 0.25f);
        }
    EXPECT_EQ(BlobFactory::Values(out), want);

    // The same twelve elements in four dimensions: the missing depth axis is what gets refused.
    Blob* flat = blobs.Make({1, 1, 2, 6});
    Blob* flat_out = blobs.Make({1, 1, 1, 5});
    const Status nchw = RunAcc(LAYER_CONVOLUTION_3D, param.get(), &resource, {flat}, {flat_out});
    EXPECT_EQ(static_cast<int>(nchw), KRNERR_LAYER_ERR);
    EXPECT_EQ(nchw.message(), "Error: Conv3D layer only support NCDHW data format");
}

}  // namespace
}  // namespace krni
