/*
 * Runs a small two-input graph with pooling, concat, normalisation and softmax on the ARM and CPU
 * devices and compares the results. RunHeadGraph hides the layout difference: it packs the inputs
 * for ARM, runs the network and unpacks the output, so the test sees NCHW order from both. It
 * works on the network's blobs directly, without mats or converters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "krn/core/default_network.h"
#include "krn/device/arm/arm_util.h"
#include "krn/utils/blob_data_utils.h"
#include "support/small_nets.h"
#include "support/test_values.h"

namespace krni {
namespace {

using nimbo_test::TestGraphInterpreter;

// Runs the graph on the device with the inputs given in NCHW order; the
// output in NCHW order.
std::vector<float> RunHeadGraph(DeviceType device, const std::vector<float>& image, const std::vector<float>& coarse) {
    NetworkConfig config;
    config.device_type = device;
    ModelConfig model_config;
    TestGraphInterpreter graph = nimbo_test::HeadGraph();
    DefaultNetwork net;
    const Status status = net.Init(config, model_config, &graph, {}, {}, true);
    EXPECT_EQ(status, KRN_OK) << status.message();
    if (status != KRN_OK) return {};
    BlobMap inputs, outputs;
    net.GetAllInputBlobs(inputs);
    net.GetAllOutputBlobs(outputs);
    // The ARM network exposes its blobs in NC4HW4 and the CPU one in NCHW; the format check in the
    // loop fails if that stops being true.
    const bool packed = device == DEVICE_ARM;
    for (const auto& entry : {std::make_pair("image", &image), std::make_pair("coarse", &coarse)}) {
        Blob* blob = inputs[entry.first];
        const DimsVector& dims = blob->GetBlobDesc().dims;
        EXPECT_EQ(blob->GetBlobDesc().data_format, packed ? DATA_FORMAT_NC4HW4 : DATA_FORMAT_NCHW);
        if (packed) {
            // Height and width are passed as one area, since packing only regroups the channels.
            PackFloatBlob(BlobData<float>(blob), entry.second->data(), dims[0], dims[1], dims[2] * dims[3]);
        } else {
            std::copy(entry.second->begin(), entry.second->end(), BlobData<float>(blob));
        }
    }
    EXPECT_EQ(net.Forward(), KRN_OK);
    Blob* out = outputs["scores"];
    const DimsVector& dims = out->GetBlobDesc().dims;
    // Sized from the real dimensions, so the filler channels of the packed blob are left out.
    std::vector<float> values(dims[0] * dims[1] * dims[2] * dims[3]);
    if (packed) {
        UnpackFloatBlob(values.data(), BlobData<float>(out), dims[0], dims[1], dims[2] * dims[3]);
    } else {
        std::copy(BlobData<float>(out), BlobData<float>(out) + values.size(), values.begin());
    }
    return values;
}

TEST(ArmNetworkLayersTest, PoolingConcatNormAndSoftmaxAgreeWithTheCpuDevice) {
    // Each vector must hold exactly as many values as its graph input, because the copy takes its
    // length from the vector on CPU but from the blob dimensions on ARM.
    const std::vector<float> image = nimbo_test::RandomFloats(3 * 64, 47, -2.0f, 2.0f);
    const std::vector<float> coarse = nimbo_test::RandomFloats(5 * 4, 53, -2.0f, 2.0f);
    const std::vector<float> expected = RunHeadGraph(DEVICE_NAIVE, image, coarse);
    const std::vector<float> actual = RunHeadGraph(DEVICE_ARM, image, coarse);
    // Checked before the loop, because a failed Init returns an empty vector and two empty vectors
    // would otherwise agree.
    ASSERT_EQ(expected.size(), 8u * 16u);
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-5f * std::max(1.0f, std::fabs(expected[i]))) << i;
    }
}

}  // namespace
}  // namespace krni
