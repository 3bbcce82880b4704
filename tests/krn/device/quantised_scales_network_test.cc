#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "krn/core/instance.h"
#include "support/ncnn_net.h"
#include "support/own_model.h"

namespace krni {
namespace {

using BlobScaleList = std::vector<nimbo_test::BlobScales>;

// A quantised model whose int8 blobs carry scales that do not cover their
// channels, each once made on the CPU or packed device and then failing at
// every forward (a kernel, the output's conversion or a dequantising
// reformat reading them).
struct Case {
    const char* name;
    std::string inputs;
    std::vector<std::string> lines;
    BlobScaleList scales;
    // The refusal on the devices that hold quantised blobs.
    std::string refusal;
    // The Metal device's, which reads the records as it quantises on the
    // host.
    std::string metal_refusal;
    // The output a model the devices compute gives.
    std::vector<float> out;
};

nimbo_test::NcnnInstance Made(const Case& c, DeviceType device, Precision precision) {
    const std::string description = nimbo_test::OwnDescription("1 3 1 4206624772", c.inputs, "out", c.lines);
    const BlobScaleList scales = c.scales;
    const std::string weights = nimbo_test::OwnModel(static_cast<int>(scales.size()), [&](Serializer& s) {
        for (const nimbo_test::BlobScales& record : scales) {
            nimbo_test::PutBlobScales(s, record);
        }
    });
    return nimbo_test::CreateModelInstance(MODEL_TYPE_KRN, description, weights, device, precision);
}

// Every device refuses the model when the instance is made, naming the layer
// (the CPU and packed devices at every precision; the Metal device, which
// keeps quantised blobs in float, as it computes the layer on int8 host blobs
// of the records).
TEST(QuantisedScalesNetworkTest, ScalesThatDoNotCoverTheChannelsAreRefusedWhenMade) {
    const std::string reshape = " zq7 1 1 data r 0 4 4 1 4 1 2 0";
    const std::vector<Case> cases = {
        {"concat whose output scales cover half its channels",
         "a 4 1 2 1 2 0 : b 4 1 2 1 2 0",
         {"QuantizedConcat zq7 2 1 a b out 1"},
         {{"a", {0.5f, 0.25f}}, {"b", {0.5f, 0.25f}}, {"out", {0.5f, 0.25f}}},
         "layer zq7 (QuantizedConcat): int8 blob scale count does not match channels",
         "layer zq7 (QuantizedConcat): int8 blob out has 2 scales and 2 zero points for its 4 channels",
         {}},
        {"reshape to more channels than its output scales",
         "data 4 1 2 1 4 0",
         {"QuantizedReshape zq7 1 1 data out 0 4 4 1 4 1 2 0"},
         {{"data", {0.5f, 0.25f}}, {"out", {0.5f, 0.25f}}},
         "layer zq7 (QuantizedReshape) writes output out as int8: int8 blob out has 2 scales and 2 zero points for "
         "its 4 channels",
         "layer zq7 (QuantizedReshape): int8 blob out has 2 scales and 2 zero points for its 4 channels",
         {}},
        {"tensorflow reshape to more channels than its output scales",
         "data 4 1 2 1 4 0",
         {"QuantizedReshapeTensorflow zq7 1 1 data out 0 4 4 1 4 1 2 0"},
         {{"data", {0.5f, 0.25f}}, {"out", {0.5f, 0.25f}}},
         "layer zq7 (QuantizedReshapeTensorflow) writes output out as int8: int8 blob out has 2 scales",
         "layer zq7 (QuantizedReshapeTensorflow): int8 blob out has 2 scales",
         {}},
        {"reshape to more channels than its scales, then a float layer",
         "data 4 1 2 1 4 0",
         {"QuantizedReshape" + reshape, "ReLU zq8 1 1 r out"},
         {{"data", {0.5f, 0.25f}}, {"r", {0.5f, 0.25f}}},
         "layer zq8 (ReLU) reads blob r through a reformat the device cannot make: layer zq7_int8_reformat",
         "layer zq7 (QuantizedReshape): int8 blob r has 2 scales and 2 zero points for its 4 channels",
         {}},
    };
    for (const Case& c : cases) {
        for (DeviceType device : {DEVICE_NAIVE, DEVICE_ARM, DEVICE_METAL}) {
            for (Precision precision : {PRECISION_HIGH, PRECISION_LOW}) {
                SCOPED_TRACE(std::string(c.name) + " on " + DeviceTypeText(device) + " at precision " +
                             std::to_string(static_cast<int>(precision)));
                const nimbo_test::NcnnInstance made = Made(c, device, precision);
                EXPECT_FALSE(made.instance) << nimbo_test::ForwardEveryOutput(*made.instance).status.description();
                EXPECT_EQ(made.status, KRNERR_PARAM_ERR) << made.status.description();
                const std::string& refusal = device == DEVICE_METAL ? c.metal_refusal : c.refusal;
                EXPECT_NE(made.status.message().find(refusal), std::string::npos) << made.status.description();
            }
        }
    }
}

// One zero point serves every channel beside a scale per channel, through
// the conversion to a host mat and through a reformat, on the CPU device: q
// 2, 3 of channel 0 (scale 0.5) and 1, 2 of channel 1 (scale 0.25) read
// with zero point 2. (Across the devices: cross_device_quantised_rows.cc.)
TEST(QuantisedScalesNetworkTest, AZeroPointOfOneServesEveryChannel) {
    const Case cases[] = {
        {"an output", "data 4 1 2 1 2 0",
         {"QuantizedReshape zq7 1 1 data out 0 4 4 1 2 1 2 0"},
         {{"data", {0.5f, 0.25f}}, {"out", {0.5f, 0.25f}, {2.0f}}}, "", "", {0.0f, 0.5f, -0.25f, 0.0f}},
        {"a reformat", "data 4 1 2 1 2 0",
         {"QuantizedReshape zq7 1 1 data r 0 4 4 1 2 1 2 0", "Neg zq8 1 1 r out"},
         {{"data", {0.5f, 0.25f}}, {"r", {0.5f, 0.25f}, {2.0f}}}, "", "", {-0.0f, -0.5f, 0.25f, -0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const nimbo_test::NcnnInstance made = Made(c, DEVICE_NAIVE, PRECISION_HIGH);
        ASSERT_TRUE(made.instance) << made.status.description();
        const nimbo_test::DeviceRun run = nimbo_test::ForwardEveryOutput(*made.instance, {{"data", {1.0f, 1.5f, 0.25f, 0.5f}}});
        ASSERT_EQ(run.status, KRN_OK) << run.status.description();
        EXPECT_EQ(run.outputs.at("out"), c.out);
    }
}

}  // namespace
}  // namespace krni
