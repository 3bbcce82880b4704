#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "krn/core/blob.h"
#include "krn/core/instance.h"
#include "krn/core/krn.h"
#include "krn/interpreter/net_resource.h"
#include "krn/layer/layer_data_types.h"
#include "krn/utils/dims_vector_utils.h"
#include "support/ncnn_net.h"
#include "support/own_model.h"
#include "support/own_net_generator.h"
#include "support/own_net_patterns.h"
#include "support/packed_net.h"

// The fuzz kit's int32 values: a float cannot hold INT_MAX, so the
// generator's edge value INT_MAX is 2^31 as a float, which a plain conversion
// to int32 leaves undefined (UBSan's float-cast-overflow under clang; another
// value elsewhere). Where the model file holds them and where they are fed,
// they stay inside int32's range.

namespace nimbo_test {
namespace {

// Every int32 value the model holds as a constant.
std::vector<int32_t> Int32Constants(const OwnNet& net) {
    krni::KRN krn;
    krni::ModelConfig config;
    config.model_type = krni::MODEL_TYPE_KRN;
    config.params = {net.description, net.model};
    std::vector<int32_t> values;
    if (krn.Init(config) != krni::KRN_OK) return values;
    for (const auto& constant : krn.GetNetResource()->constants) {
        const krni::RawBuffer& buffer = *constant.second;
        if (buffer.GetDataType() != krni::DATA_TYPE_INT32) continue;
        const int32_t* data = buffer.data<const int32_t>();
        values.insert(values.end(), data, data + buffer.GetDataCount());
    }
    return values;
}

// Whether the summary lists an int32 constant holding INT_MAX.
bool HoldsInt32Max(const std::string& summary) {
    std::istringstream lines(summary);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("constant ", 0) == 0 && line.find(" int32 {") != std::string::npos &&
            line.find("2147483647") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A strided slice whose int32 bounds are a constant: the first of the counted
// byte strings whose model holds the edge value INT_MAX there (the model of
// the bytes 04 ec cb was one; a changed generator may choose another).
TEST(OwnNetGeneratorTest, Int32EdgeValuesAreWrittenInsideTheRange) {
    bool found = false;
    for (uint32_t seed = 0; seed < 4000 && !found; ++seed) {
        const uint8_t bytes[] = {static_cast<uint8_t>(seed), static_cast<uint8_t>(seed >> 8), 0xcb};
        Choices choices(bytes, sizeof(bytes));
        const OwnNet net = GenerateOwnNet(choices, "StridedSliceV2");
        if (!HoldsInt32Max(net.summary)) continue;
        found = true;
        SCOPED_TRACE(net.summary);
        const std::vector<int32_t> values = Int32Constants(net);
        EXPECT_NE(std::find(values.begin(), values.end(), INT32_MAX), values.end());
        EXPECT_EQ(std::find(values.begin(), values.end(), INT32_MIN), values.end());
    }
    EXPECT_TRUE(found) << "no strided slice of a constant INT_MAX bound was generated";
}

// The runner feeds an int32 input truncated, its ends for values past them.
TEST(OwnNetGeneratorTest, Int32InputsAreFedInsideTheRange) {
    const std::string description =
        OwnDescription("1 1 1 4206624772", "data 1 5 3", "out", {"Cast c 1 1 data out 0"});
    const NcnnInstance made =
        CreateModelInstance(krni::MODEL_TYPE_KRN, description, OwnModel(0), krni::DEVICE_NAIVE);
    ASSERT_TRUE(made.instance) << made.status.description();
    const DeviceRun run =
        ForwardEveryOutput(*made.instance, {{"data", {2147483648.0f, -3e38f, INFINITY, NAN, -2.9f}}});
    ASSERT_EQ(run.status, krni::KRN_OK) << run.status.description();
    EXPECT_EQ(run.outputs.at("out"), (std::vector<float>{2147483647.0f, -2147483648.0f, 2147483647.0f, 0.0f, -2.0f}));
}

// Freezing an int32 input into a model constant takes its values as they are
// fed: 2^31 (the edge value INT_MAX as a float) as INT_MAX, not as the
// undefined conversion's value.
TEST(OwnNetGeneratorTest, Int32InputsAreFrozenInsideTheRange) {
    const std::string description = OwnDescription("1 2 1 4206624772", "data 1 2 0 : idx 1 3 3", "out",
                                                   {"Gather l 2 1 data idx out 0 0 0"});
    PackedNet frozen;
    ASSERT_EQ(FreezeInput(krni::MODEL_TYPE_KRN, description, OwnModel(0), "idx", {2147483648.0f, -3e38f, 1.9f},
                          &frozen),
              krni::KRN_OK);
    OwnNet net;
    net.description = frozen.proto;
    net.model = frozen.model;
    EXPECT_EQ(Int32Constants(net), (std::vector<int32_t>{INT32_MAX, INT32_MIN, 1}));
}

// The generator's net of the kind for a counted seed.
OwnNet NetOf(const std::string& kind, uint32_t seed) {
    const uint8_t bytes[] = {static_cast<uint8_t>(seed), static_cast<uint8_t>(seed >> 8), 0x5a};
    Choices choices(bytes, sizeof(bytes));
    return GenerateOwnNet(choices, kind);
}

// Every blob a generated net makes is bounded, whatever makes it large (a
// Tile by 100000, an upsampling by a large scale, a constant of a large
// shape): a model too large to judge within a fuzzer's time for one input is
// drawn again. Measured on the outputs of the net's own CPU instance.
TEST(OwnNetGeneratorTest, EveryOutputOfAGeneratedNetIsBounded) {
    for (const char* kind : {"Tile", "Upsample", "ConstantOfShape"}) {
        for (uint32_t seed = 0; seed < 150; ++seed) {
            const OwnNet net = NetOf(kind, seed);
            const NcnnInstance made =
                CreateModelInstance(krni::MODEL_TYPE_KRN, net.description, net.model, krni::DEVICE_NAIVE);
            krni::BlobMap outputs;
            if (!made.instance || made.instance->GetAllOutputBlobs(outputs) != krni::KRN_OK) continue;
            for (const auto& output : outputs) {
                EXPECT_LE(krni::DimsVectorUtils::CheckedCount(output.second->GetBlobDesc().dims), kMaxBlobValues)
                    << kind << " seed " << seed << "\n" << net.summary;
            }
        }
    }
}

// The own format holds no weight record of an Equal: a generated Equal's
// constant operand is a model constant, and every Equal net reads.
TEST(OwnNetGeneratorTest, EqualNetsHoldNoWeightRecord) {
    for (uint32_t seed = 0; seed < 150; ++seed) {
        const OwnNet net = NetOf("Equal", seed);
        krni::KRN krn;
        krni::ModelConfig config;
        config.model_type = krni::MODEL_TYPE_KRN;
        config.params = {net.description, net.model};
        const krni::Status status = krn.Init(config);
        EXPECT_EQ(status.message().find("weight record"), std::string::npos)
            << "seed " << seed << ": " << status.description() << "\n" << net.summary;
    }
}

// The generator feeds the first layer's data its own way now and then, so
// that the sweep and the fuzz target reach what the types do there: each
// type in the first input and in the second by each way, every input a
// stored constant, and a stored constant of no element.
TEST(OwnNetGeneratorTest, DrawsEveryTypeByEveryWayInEitherInput) {
    std::set<std::string> ways;
    for (uint32_t seed = 0; seed < 1500; ++seed) {
        const OwnNet net = NetOf("Add", seed);
        if (!net.way.empty()) ways.insert(net.way);
    }
    for (krni::DataType type : {krni::DATA_TYPE_FLOAT, krni::DATA_TYPE_HALF, krni::DATA_TYPE_BFP16,
                                krni::DATA_TYPE_INT8, krni::DATA_TYPE_INT32, krni::DATA_TYPE_INT64}) {
        for (DataFeed::Way way : {DataFeed::Way::kInput, DataFeed::Way::kGather, DataFeed::Way::kCast,
                                  DataFeed::Way::kConstant}) {
            for (int input = 0; input < 2; ++input) {
                const std::string text =
                    krni::DataTypeText(type) + " by " + WayText(way) + " in input " + std::to_string(input);
                EXPECT_EQ(ways.count(text), 1u) << text;
            }
        }
    }
    const auto drawn = [&ways](const std::string& part) {
        return std::any_of(ways.begin(), ways.end(),
                           [&part](const std::string& way) { return way.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(drawn("every input a stored constant"));
    EXPECT_TRUE(drawn("of no element"));
}

// Now and then the generator draws a whole pattern in place of its layers:
// each of them, with every stored type of a ConstantOfShape's value and every
// constant-only source of a record value, reaches the fuzz target and the
// sweep (GenerateOwnNet without a kind), and every pattern's model reads (but
// for the names of two sources, which the reader may refuse).
TEST(OwnNetGeneratorTest, DrawsEveryPattern) {
    std::set<std::string> ways;
    for (uint64_t seed = 0; seed < 20000; ++seed) {
        // Mixed, as the sweep mixes its seeds: the pattern's choices read
        // these bytes first.
        uint64_t z = (seed + 0x9E3779B97F4A7C15ull) * 0xBF58476D1CE4E5B9ull;
        z ^= z >> 31;
        uint8_t bytes[8];
        for (size_t i = 0; i < sizeof(bytes); ++i) bytes[i] = static_cast<uint8_t>(z >> (8 * i));
        Choices choices(bytes, sizeof(bytes));
        OwnNet net;
        if (!DrawnPattern(choices, &net)) continue;
        ways.insert(net.way);
        SCOPED_TRACE(net.summary);
        if (net.way.rfind("a range to no row", 0) == 0) {
            EXPECT_EQ(net.least.at("data")[0], 0);
        }
        Choices again(bytes, sizeof(bytes));
        EXPECT_EQ(GenerateOwnNet(again).description, net.description);
        if (net.way.find("of one name") != std::string::npos) continue;
        krni::KRN krn;
        krni::ModelConfig config;
        config.model_type = krni::MODEL_TYPE_KRN;
        config.params = {net.description, net.model};
        const krni::Status status = krn.Init(config);
        EXPECT_EQ(status, krni::KRN_OK) << status.description();
    }
    const auto drawn = [&ways](const std::string& part) {
        return std::any_of(ways.begin(), ways.end(),
                           [&part](const std::string& way) { return way.find(part) != std::string::npos; });
    };
    for (krni::DataType type : {krni::DATA_TYPE_FLOAT, krni::DATA_TYPE_HALF, krni::DATA_TYPE_BFP16,
                                krni::DATA_TYPE_INT8, krni::DATA_TYPE_INT32, krni::DATA_TYPE_INT64}) {
        const std::string way =
            "a ConstantOfShape of a stored " + krni::DataTypeText(type) + " value of the data's shape";
        EXPECT_TRUE(drawn(way)) << way;
    }
    for (const char* part :
         {"value of no element, concatenated with the data", "an empty slice of a stored shape",
          "an empty slice of the data's shape", "input read as indices by a Gather and as data by Neg made before it",
          "a network input and a stored constant of one name", "a stored constant and a layer's output of one name",
          "a network input and a layer's output of one name", "two layers' outputs of one name",
          "a ScatterElements into a stored constant of no element", "a Gather of a stored constant of no element"}) {
        EXPECT_TRUE(drawn(part)) << part;
    }
    for (const char* part :
         {"a range to no row along the axis of a Gather, the indices fed, the Shape of the data folded",
          "a range to no row along the axis of a GatherND",
          "a range to no row along the axis of a ScatterND",
          "a range to no row along the axis of a ScatterElements",
          "a range to no row along the axis of a Scatter,",
          "a range to no row along the axis of a StridedSliceV2",
          "a range to no row along the axis of a PadV2",
          "a range to no row along the axis of a ReduceSum",
          "a range to one row",
          ", no layer folded",
          "the Size of the data folded",
          "the Shape of its output folded",
          "a Neg of a stored constant folded",
          "the index of the last row for a Gather",
          "the index of the last row cast to int8",
          "the index of the last row for a ScatterND",
          "the count of rows for TopK's k",
          "the dims in reverse for a Reshape's shape",
          "from the data's dims, for the model's dims",
          "from the data's dims, over a range to one row",
          "from the data's dims, over a range to one row fewer",
          "a Clip of a stored lower bound of several values",
          "and an upper bound of two",
          "a Clip of a lower bound that is a ConstantOfShape of the data's dims",
          "constant named as an output, read by a folded layer",
          "constant named as an output, read by an unfolded layer",
          "constant named as an output, read by a folded and an unfolded layer",
          "constant named as an output, read by no layer",
          "a shape from the data's dims whose packed layout grows at smaller dims"}) {
        EXPECT_TRUE(drawn(part)) << part;
    }
    for (const char* value : {"a TopK's k", "a Clip's bounds", "a Reshape's shape"}) {
        for (const char* source : {"a stored constant", "the Shape of a stored constant",
                                   "the Size of a stored constant", "a Gather of stored constants",
                                   "an Add of stored constants"}) {
            EXPECT_TRUE(drawn(std::string(value) + " from " + source)) << value << " from " << source;
        }
    }
}

// A CPU instance of the net made for its range (its own dims where it has
// none), forwarded at its own dims.
DeviceRun RunOfRange(const OwnNet& net) {
    krni::InputShapesMap least = net.shapes;
    for (const auto& input : net.least) least[input.first] = input.second;
    const NcnnInstance made = CreateModelInstance(krni::MODEL_TYPE_KRN, net.description, net.model, krni::DEVICE_NAIVE,
                                                  krni::PRECISION_HIGH, least, net.shapes);
    if (!made.instance) {
        DeviceRun refused;
        refused.status = made.status;
        return refused;
    }
    return ForwardEveryOutput(*made.instance, net.inputs);
}

// The patterns of what found the last round's faults compute where the
// engine computes them: a Clip's bound from the Shape or the Size of a stored
// constant, cast to float; a range to no row beside a kind that slices, pads
// or reduces, and beside a Gather of fed indices with no layer folded; a
// value from the dims; a shape from the dims, whose reshape to smaller dims
// gives [1, C, W - 1] where it gave [1, C x W, 1] (the layout that grows
// when packed). About one generated model in ten carries a range, an axis of
// no element or one less at its least dims.
TEST(OwnNetGeneratorTest, ThePatternsOfTheLastFindingsComputeWhereTheEngineDoes) {
    // The ways by their first words.
    const char* const computing[] = {
        "a Clip's bounds from the Shape of a stored constant, cast to float",
        "a Clip's bounds from the Size of a stored constant, cast to float",
        "a range to no row along the axis of a StridedSliceV2",
        "a range to no row along the axis of a PadV2 of mode 0",
        "a range to no row along the axis of a Reduce",
        "a range to no row along the axis of a Gather, the indices fed, no layer folded",
        "the dims in reverse for a Reshape's shape",
        "the count of rows for TopK's k",
    };
    std::map<std::string, int> computed;
    int packed_layouts = 0;
    for (uint64_t seed = 0; seed < 20000; ++seed) {
        const uint8_t bytes[] = {static_cast<uint8_t>(seed), static_cast<uint8_t>(seed >> 8),
                                 static_cast<uint8_t>(seed >> 16), 0x3c};
        Choices choices(bytes, sizeof(bytes));
        OwnNet net;
        if (!DrawnPattern(choices, &net)) continue;
        SCOPED_TRACE(net.summary);
        for (const char* way : computing) {
            if (net.way.rfind(way, 0) != 0 || computed[way] >= 3) continue;
            const DeviceRun run = RunOfRange(net);
            EXPECT_EQ(run.status, krni::KRN_OK) << run.status.description();
            ++computed[way];
        }
        if (net.way.rfind("a shape from the data's dims whose packed layout grows", 0) != 0 || packed_layouts >= 3) {
            continue;
        }
        ++packed_layouts;
        const krni::DimsVector dims = net.shapes.at("data");
        const NcnnInstance made =
            CreateModelInstance(krni::MODEL_TYPE_KRN, net.description, net.model, krni::DEVICE_NAIVE);
        ASSERT_TRUE(made.instance) << made.status.description();
        EXPECT_EQ(ForwardEveryOutput(*made.instance, net.inputs).dims.at("out"),
                  (krni::DimsVector{1, dims[1] * dims[2], 1}));
        ASSERT_EQ(made.instance->Reshape({{"data", {1, dims[1], dims[2] - 1}}}), krni::KRN_OK);
        EXPECT_EQ(ForwardEveryOutput(*made.instance, net.inputs).dims.at("out"),
                  (krni::DimsVector{1, dims[1], dims[2] - 1}));
    }
    for (const char* way : computing) EXPECT_GT(computed[way], 0) << way;
    EXPECT_GT(packed_layouts, 0);
    int ranges = 0, empty_axes = 0;
    const int nets = 600;
    for (uint32_t seed = 0; seed < nets; ++seed) {
        const OwnNet net = NetOf("Abs", seed);
        if (net.least.empty()) continue;
        ++ranges;
        const krni::DimsVector& least = net.least.at("data");
        empty_axes += std::count(least.begin(), least.end(), 0) > 0 ? 1 : 0;
    }
    EXPECT_GT(ranges, nets / 20);
    EXPECT_LT(ranges, nets / 5);
    EXPECT_GT(empty_axes, 0);
    EXPECT_LT(empty_axes, ranges);
}

}  // namespace
}  // namespace nimbo_test
