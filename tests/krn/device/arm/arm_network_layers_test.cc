#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "krn/core/default_network.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/batch_norm_layer_param.h"
#include "krn/interpreter/layer_param/concat_layer_param.h"
#include "krn/interpreter/layer_param/pooling_layer_param.h"
#include "krn/interpreter/layer_param/softmax_layer_param.h"
#include "krn/interpreter/layer_param/upsample_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "support/blob_factory.h"
#include "support/test_values.h"
#include "support/test_graph.h"

namespace krni {
namespace {

using nimbo_test::TestGraphInterpreter;

// A detector-head-like graph: "image" [1,3,8,8] max-pooled to 4x4, "coarse"
// [1,5,2,2] upsampled to 4x4, joined into 8 channels, batch-normed, average
// pooled 3x3 and softmaxed over the channels.
TestGraphInterpreter HeadGraph() {
    TestGraphInterpreter g;
    g.AddInput("image", {1, 3, 8, 8});
    g.AddInput("coarse", {1, 5, 2, 2});
    auto max_pool = std::make_shared<PoolingLayerParam>();
    max_pool->pool_type = 0;
    max_pool->kernels = max_pool->kernels_declared = {2, 2};
    max_pool->strides = {2, 2};
    max_pool->pads = {0, 0, 0, 0};
    max_pool->kernel_dim_indices = {-1, -1};
    g.AddLayer(LAYER_POOLING, "pool", {"image"}, {"pooled"}, max_pool, "Pooling");
    auto up = std::make_shared<UpsampleLayerParam>();
    up->mode = 2;
    up->scales = {2.0f, 2.0f};
    g.AddLayer(LAYER_UPSAMPLE, "up", {"coarse"}, {"upsampled"}, up, "Upsample");
    auto concat = std::make_shared<ConcatLayerParam>();
    concat->axis = 1;
    g.AddLayer(LAYER_CONCAT, "concat", {"pooled", "upsampled"}, {"joined"}, concat, "Concat");
    g.AddLayer(LAYER_BATCH_NORM, "bn", {"joined"}, {"normed"}, nullptr, "BatchNormCxx");
    auto bn = std::make_shared<BatchNormLayerResource>();
    bn->scale_handle = nimbo_test::BlobFactory::Buffer(nimbo_test::RandomFloats(8, 41, 0.5f, 2.0f));
    bn->bias_handle = nimbo_test::BlobFactory::Buffer(nimbo_test::RandomFloats(8, 43));
    g.resource().layer_resources["bn"] = bn;
    auto avg_pool = std::make_shared<PoolingLayerParam>(*max_pool);
    avg_pool->pool_type = 1;
    avg_pool->kernels = avg_pool->kernels_declared = {3, 3};
    avg_pool->strides = {1, 1};
    avg_pool->pads = {1, 1, 1, 1};
    g.AddLayer(LAYER_POOLING, "smooth", {"normed"}, {"smoothed"}, avg_pool, "Pooling");
    auto softmax = std::make_shared<SoftmaxLayerParam>();
    softmax->axis = 1;
    g.AddLayer(LAYER_SOFTMAX, "softmax", {"smoothed"}, {"scores"}, softmax, "Softmax");
    g.AddOutput("scores");
    return g;
}

// Runs the graph on the device with the inputs given in NCHW order; the
// output in NCHW order.
std::vector<float> RunHeadGraph(DeviceType device, const std::vector<float>& image,
                                const std::vector<float>& coarse) {
    NetworkConfig config;
    config.device_type = device;
    ModelConfig model_config;
    TestGraphInterpreter graph = HeadGraph();
    DefaultNetwork net;
    const Status status = net.Init(config, model_config, &graph, {}, {}, true);
    EXPECT_EQ(status, KRN_OK) << status.message();
    if (status != KRN_OK) return {};
    BlobMap inputs, outputs;
    net.GetAllInputBlobs(inputs);
    net.GetAllOutputBlobs(outputs);
    const bool packed = device == DEVICE_ARM;
    for (const auto& entry : {std::make_pair("image", &image), std::make_pair("coarse", &coarse)}) {
        Blob* blob = inputs[entry.first];
        const DimsVector& dims = blob->GetBlobDesc().dims;
        EXPECT_EQ(blob->GetBlobDesc().data_format, packed ? DATA_FORMAT_NC4HW4 : DATA_FORMAT_NCHW);
        if (packed) {
            PackFloatBlob(BlobData<float>(blob), entry.second->data(), dims[0], dims[1], dims[2] * dims[3]);
        } else {
            std::copy(entry.second->begin(), entry.second->end(), BlobData<float>(blob));
        }
    }
    EXPECT_EQ(net.Forward(), KRN_OK);
    Blob* out = outputs["scores"];
    const DimsVector& dims = out->GetBlobDesc().dims;
    std::vector<float> values(dims[0] * dims[1] * dims[2] * dims[3]);
    if (packed) {
        UnpackFloatBlob(values.data(), BlobData<float>(out), dims[0], dims[1], dims[2] * dims[3]);
    } else {
        std::copy(BlobData<float>(out), BlobData<float>(out) + values.size(), values.begin());
    }
    return values;
}

TEST(ArmNetworkLayersTest, PoolingConcatNormAndSoftmaxAgreeWithTheCpuDevice) {
    const std::vector<float> image = nimbo_test::RandomFloats(3 * 64, 47, -2.0f, 2.0f);
    const std::vector<float> coarse = nimbo_test::RandomFloats(5 * 4, 53, -2.0f, 2.0f);
    const std::vector<float> expected = RunHeadGraph(DEVICE_NAIVE, image, coarse);
    const std::vector<float> actual = RunHeadGraph(DEVICE_ARM, image, coarse);
    ASSERT_EQ(expected.size(), 8u * 16u);
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-5f * std::max(1.0f, std::fabs(expected[i]))) << i;
    }
}

}  // namespace
}  // namespace krni
