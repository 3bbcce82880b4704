/*
 * Tests how the network handles layouts and data types on the ARM device, not the results of real
 * kernels. Simple add-one layers, one packed and one plain, force the network to insert reformats,
 * and the output is compared with a CPU run of the same graph. Another test runs both layer types
 * through the layer harness on the two devices. The last one checks that a bfloat16 blob reaching
 * a layer without such a kernel makes Init fail.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "krn/core/default_network.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/permute_layer_param.h"
#include "krn/interpreter/layer_param/reformat_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "support/arm_layer_harness.h"
#include "support/test_graph.h"
#include "support/test_layers.h"

namespace krni {
namespace {

using nimbo_test::TestGraphInterpreter;

// in -> packed add one -> plain add one -> packed add one -> out: on the ARM
// device the layout pass puts a reformat between each pair.
TestGraphInterpreter MixedGraph(const DimsVector& dims) {
    TestGraphInterpreter g;
    g.AddInput("in", dims);
    g.AddLayer(nimbo_test::kPackedAddOneLayerType, "packed1", {"in"}, {"a"});
    g.AddLayer(nimbo_test::kAddOneLayerType, "plain", {"a"}, {"b"});
    g.AddLayer(nimbo_test::kPackedAddOneLayerType, "packed2", {"b"}, {"out"});
    g.AddOutput("out");
    return g;
}

// Gives null unless the network has exactly one blob on that side, so a wrong count shows up as a
// null pointer.
Blob* OnlyBlob(DefaultNetwork& net, bool input) {
    BlobMap blobs;
    if (input) {
        net.GetAllInputBlobs(blobs);
    } else {
        net.GetAllOutputBlobs(blobs);
    }
    return blobs.size() == 1 ? blobs.begin()->second : nullptr;
}

TEST(ArmNetworkTest, PackedAndPlainLayersRunWithReformatsBetween) {
    // The test layer types must be registered before a network using them is initialised.
    nimbo_test::RegisterTestLayers();
    // Five channels need two groups of four, so the packed layers also meet a partly filled group.
    const DimsVector dims = {2, 5, 3, 1};
    std::vector<float> values(30);
    for (size_t i = 0; i < values.size(); ++i) {
        // Multiples of 0.5 this small are exact in float, as is adding one, which allows the exact
        // comparison at the end.
        values[i] = static_cast<float>(i) * 0.5f - 3.0f;
    }
    ModelConfig model_config;

    NetworkConfig reference_config;
    reference_config.device_type = DEVICE_NAIVE;
    TestGraphInterpreter reference_graph = MixedGraph(dims);
    DefaultNetwork reference;
    ASSERT_EQ(reference.Init(reference_config, model_config, &reference_graph, {}, {}, true), KRN_OK);
    Blob* reference_in = OnlyBlob(reference, true);
    ASSERT_NE(reference_in, nullptr);
    std::copy(values.begin(), values.end(), BlobData<float>(reference_in));
    ASSERT_EQ(reference.Forward(), KRN_OK);
    Blob* reference_out = OnlyBlob(reference, false);
    const std::vector<float> expected(BlobData<float>(reference_out), BlobData<float>(reference_out) + 30);
    // Three layers each add one, so the first value goes from -3 to 0. This checks the reference
    // itself before ARM is compared with it.
    EXPECT_EQ(expected[0], values[0] + 3.0f);

    NetworkConfig config;
    config.device_type = DEVICE_ARM;
    TestGraphInterpreter graph = MixedGraph(dims);
    DefaultNetwork net;
    Status status = net.Init(config, model_config, &graph, {}, {}, true);
    ASSERT_EQ(status, KRN_OK) << status.message();
    // Two reformats: NC4HW4 -> NCHW before the plain layer (kind 6), and back (kind 7).
    std::vector<std::string> reformats;
    // Init adds the reformat layers to the structure of the graph it was given, so they are
    // counted on this graph after Init has run.
    for (const auto& layer : graph.structure().layers) {
        if (layer->type == LAYER_REFORMAT) {
            reformats.push_back(layer->name);
        }
    }
    EXPECT_EQ(reformats.size(), 2u);

    Blob* in = OnlyBlob(net, true);
    Blob* out = OnlyBlob(net, false);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(in->GetBlobDesc().data_format, DATA_FORMAT_NC4HW4);
    EXPECT_EQ(out->GetBlobDesc().data_format, DATA_FORMAT_NC4HW4);
    // Filled and read through the handles until the ARM blob converter lands.
    PackFloatBlob(BlobData<float>(in), values.data(), 2, 5, 3);
    ASSERT_EQ(net.Forward(), KRN_OK);
    std::vector<float> actual(30);
    // Two images, five channels and an area of 3 * 1, the same numbers as in the packing call.
    UnpackFloatBlob(actual.data(), BlobData<float>(out), 2, 5, 3);
    EXPECT_EQ(actual, expected);
}

TEST(ArmNetworkTest, DifferentialCheckRunsBothDevices) {
    nimbo_test::RegisterTestLayers();
    for (LayerType type : {nimbo_test::kAddOneLayerType, nimbo_test::kPackedAddOneLayerType}) {
        nimbo_test::ExpectArmMatchesNaive(type, nullptr, [type](nimbo_test::LayerHarness& h) {
            // The callback runs for either harness, and the cast gives null when it is not the ARM
            // one.
            auto* arm = dynamic_cast<nimbo_test::ArmLayerHarness*>(&h);
            // Seven channels fill one group of four and leave three in the next.
            const std::vector<float> values = {1, -2, 3.5f, 4, 5, 6, 7};
            if (arm && type == nimbo_test::kAddOneLayerType) {
                // The plain add-one layer works on NCHW data, so on ARM its input is requested in
                // that format.
                arm->AddInput({1, 7, 1, 1}, DATA_TYPE_FLOAT, values, "", DATA_FORMAT_NCHW);
            } else {
                h.AddInput({1, 7, 1, 1}, DATA_TYPE_FLOAT, values);
            }
            h.AddOutput();
            if (arm && type == nimbo_test::kAddOneLayerType) {
                // The output blob exists only after AddOutput, so its format is changed here to
                // match the input.
                h.output(0)->GetBlobDesc().data_format = DATA_FORMAT_NCHW;
            }
        });
    }
}

// A bfloat16 blob the reduced-precision pass cannot see (the model's own
// Reformat makes it) reaching a layer type without a bfloat16 kernel: the
// instance is refused when it is made, naming the layer and its type, not
// made to fail every Forward.
TEST(ArmNetworkTest, Bfloat16ReachingALayerWithoutItsKernelIsRefused) {
    // The refusal must not depend on the configured precision, because the bfloat16 blob comes
    // from the model itself.
    for (Precision precision : {PRECISION_HIGH, PRECISION_LOW}) {
        TestGraphInterpreter g;
        g.AddInput("in", {1, 3, 2, 2});
        auto narrow = std::make_shared<ReformatLayerParam>();
        narrow->src_type = DATA_TYPE_FLOAT;
        narrow->dst_type = DATA_TYPE_BFP16;
        // Source and destination share the layout, so this reformat changes only the data type.
        narrow->src_fmt = DATA_FORMAT_NC4HW4;
        narrow->dst_fmt = DATA_FORMAT_NC4HW4;
        g.AddLayer(LAYER_REFORMAT, "narrow", {"in"}, {"b"}, narrow, "Reformat");
        auto order = std::make_shared<PermuteLayerParam>();
        order->orders = {0, 1, 3, 2};
        g.AddLayer(LAYER_PERMUTE, "perm", {"b"}, {"out"}, order, "Permute");
        g.AddOutput("out");
        NetworkConfig config;
        config.device_type = DEVICE_ARM;
        config.precision = precision;
        ModelConfig model_config;
        DefaultNetwork net;
        // Capture has to start before Init, which writes the message to stderr, and is ended
        // before the checks so that their own output is not swallowed.
        testing::internal::CaptureStderr();
        const Status status = net.Init(config, model_config, &g, {}, {}, true);
        const std::string log = testing::internal::GetCapturedStderr();
        // The status compares equal to the error code, while its message carries the layer name
        // and type; the log must hold the same text.
        EXPECT_EQ(status, KRNERR_LAYER_ERR) << precision;
        EXPECT_EQ(status.message(), "layer perm (Permute) has no bfloat16 kernel on the ARM device") << precision;
        EXPECT_NE(log.find("layer perm (Permute) has no bfloat16 kernel on the ARM device"), std::string::npos);
    }
}

}  // namespace
}  // namespace krni
