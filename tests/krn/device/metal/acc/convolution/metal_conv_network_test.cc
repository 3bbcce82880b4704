#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "krn/core/krn.h"
#include "krn/device/metal/acc/convolution/metal_conv_test_kit.h"
#include "krn/interpreter/layer_param/inner_product_layer_param.h"
#include "support/blob_factory.h"
#include "support/ncnn_net.h"
#include "support/packed_net.h"
#include "support/test_graph.h"

// A small convolution network packed in the own format runs on the Metal
// device as on the CPU device: every member of the family on the device,
// between the blob converters, within the half-storage tolerance.

namespace krni {
namespace {

using metal_conv_test::ConvCase;
using nimbo_test::TestGraphInterpreter;

void AddNetworkConv(TestGraphInterpreter& g, LayerType type, const std::string& name, const std::string& in,
                    const std::string& out, const ConvCase& c) {
    const bool transposed = type == LAYER_DECONVOLUTION;
    g.AddLayer(type, name, {in}, {out}, arm_conv_test::MakeConvParam(c), transposed ? "Deconvolution" : "Convolution");
    g.resource().layer_resources[name] = metal_conv_test::MakeConvResource(c, transposed);
}

// data [1,5,9,11] -> 3x3 convolution to 16 with ReLU -> depthwise 3x3 stride 2
// with ReLU6 -> 1x1 to 12 -> 4x4 deconvolution stride 2 to 6 with x *
// sigmoid(x) ([1,6,10,12], also an output) -> inner product to 10.
TestGraphInterpreter ConvFamilyGraph() {
    TestGraphInterpreter g;
    g.AddInput("data", {1, 5, 9, 11});
    AddNetworkConv(g, LAYER_CONVOLUTION, "conv", "data", "c", ConvCase().In(5, 9, 11).Out(16).Pads(1, 1, 1, 1).Act(1));
    AddNetworkConv(g, LAYER_CONVOLUTION, "dw", "c", "d",
                   ConvCase().In(16, 9, 11).Out(16).Group(16).Stride(2, 2).Pads(1, 1, 1, 1).Act(2));
    AddNetworkConv(g, LAYER_CONVOLUTION, "pw", "d", "p", ConvCase().In(16, 5, 6).Out(12).Kernel(1, 1));
    AddNetworkConv(g, LAYER_DECONVOLUTION, "up", "p", "u",
                   ConvCase().In(12, 5, 6).Out(6).Kernel(4, 4).Stride(2, 2).Pads(1, 1, 1, 1).Act(256));
    auto ip = std::make_shared<InnerProductLayerParam>();
    ip->num_output = 10;
    ip->has_bias = 1;
    ip->axis = 1;
    g.AddLayer(LAYER_INNER_PRODUCT, "fc", {"u"}, {"out"}, ip, "InnerProduct");
    auto ip_resource = std::make_shared<InnerProductLayerResource>();
    ip_resource->weight_handle = nimbo_test::BlobFactory::Buffer(arm_conv_test::ConvWave(10 * 6 * 10 * 12, 0.05f, 7));
    ip_resource->bias_handle = nimbo_test::BlobFactory::Buffer(arm_conv_test::ConvWave(10, 0.8f, 8));
    g.resource().layer_resources["fc"] = ip_resource;
    g.AddOutput("out");
    g.AddOutput("u");
    return g;
}

// The packed graph on the device, every output read back in NCHW order.
nimbo_test::DeviceRun RunConvFamily(DeviceType device) {
    TestGraphInterpreter graph = ConvFamilyGraph();
    const nimbo_test::PackedNet packed = nimbo_test::PackOwnFormat(graph.structure(), graph.resource());
    nimbo_test::DeviceRun run;
    ModelConfig model;
    model.model_type = MODEL_TYPE_KRN;
    model.params = {packed.proto, packed.model};
    KRN krn;
    run.status = krn.Init(model);
    if (run.status != KRN_OK) {
        return run;
    }
    NetworkConfig config;
    config.device_type = device;
    config.precision = PRECISION_HIGH;
    config.library_path = {NIMBO_METAL_LIBRARY};
    std::shared_ptr<Instance> instance = krn.CreateInst(config, run.status);
    if (!instance) {
        return run;
    }
    return nimbo_test::ForwardEveryOutput(*instance, {{"data", arm_conv_test::ConvWave(5 * 9 * 11, 1.5f, 6)}});
}

TEST(MetalConvNetworkTest, ConvolutionFamilyAgreesWithTheCpuDevice) {
    const nimbo_test::DeviceRun expected = RunConvFamily(DEVICE_NAIVE);
    ASSERT_EQ(expected.status, KRN_OK) << expected.status.description();
    ASSERT_EQ(expected.outputs.size(), 2u);
    mtl_standin::ScopedRecorder recorder;
    const nimbo_test::DeviceRun actual = RunConvFamily(DEVICE_METAL);
    ASSERT_EQ(actual.status, KRN_OK) << actual.status.description();
    EXPECT_EQ(nimbo_test::DescribeDisagreement(expected, actual, nimbo_test::DeviceTolerance(true)), "");
    // Every layer ran on the device (none fell back to the CPU), each through
    // the implementation its shape selects.
    std::vector<std::string> layer_kernels;
    for (const mtl_standin::Dispatch& dispatch : recorder.dispatches()) {
        if (dispatch.kernel.rfind("data_converter_", 0) != 0) {
            layer_kernels.push_back(dispatch.kernel);
        }
    }
    EXPECT_EQ(layer_kernels,
              (std::vector<std::string>{"convolution_common_4x", "convolution_depthwise", "convolution_1x1_4x",
                                        "deconv_common_group_channel_in4x_out4x", "inner_product"}));
}

}  // namespace
}  // namespace krni
