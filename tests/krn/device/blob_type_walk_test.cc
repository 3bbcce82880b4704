#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/forward_judge.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/layer/layer_data_types.h"
#include "support/ncnn_net.h"
#include "support/own_net_generator.h"

// A walk of the data types a blob of a network may hold: every kind the
// generator makes, held to a net of it that the CPU device makes and forwards
// at float, its first input and its second (where the kind computes on one)
// fed a blob of float, half, bfloat16, int8, int32 or int64 values four ways
// (a network input of that type, a Gather of stored data of that type, a
// Cast to that type, a stored constant of that type), then every input a
// stored constant and a stored constant of no element, each judged as the
// forward fuzzers judge (nimbo_fuzz::Judge) on the CPU device, the packed
// device at float and low precision and the Metal device: each device refuses
// the instance when it is made, naming a layer or an input, or it is fed
// through the ordinary host mats (float, int32 for int32 inputs), forwards,
// gives every output through the float mat and agrees with the CPU device.

namespace krni {
namespace {

using nimbo_test::DataFeed;

const DataType kTypes[] = {DATA_TYPE_FLOAT, DATA_TYPE_HALF,  DATA_TYPE_BFP16,
                           DATA_TYPE_INT8,  DATA_TYPE_INT32, DATA_TYPE_INT64};

const DataFeed::Way kWays[] = {DataFeed::Way::kInput, DataFeed::Way::kGather, DataFeed::Way::kCast,
                               DataFeed::Way::kConstant};

// Seeds tried for a net of the kind the CPU device makes at float: its name
// first (the net the walk has always drawn), then bytes mixed from its name
// and a count.
constexpr int kSeeds = 24;

// Kinds the CPU device makes no net of, whatever it is fed: held to refusals.
const struct {
    const char* kind;
    const char* reason;
} kNotOnTheCpuDevice[] = {
    {"ROIPooling", "no CPU kernel"},
    {"Softsign", "no CPU kernel"},
    {"Reformat", "its CPU kernel converts quantised int8, whose scales a model of the own format holds none of"},
    {"Einsum", "its kernel computes two operands, whose equation's comma the own format's line splits"},
};

bool MadeOnTheCpuDevice(const std::string& kind) {
    for (const auto& entry : kNotOnTheCpuDevice) {
        if (kind == entry.kind) return false;
    }
    return true;
}

nimbo_test::OwnNet NetOf(const std::string& kind, int seed, const DataFeed& feed) {
    std::vector<uint8_t> bytes(kind.begin(), kind.end());
    if (seed > 0) {
        // The first bytes make the first choices: a count after the name would
        // change none of them. Eight bytes mixed from the name and the count.
        uint64_t z = static_cast<uint64_t>(seed) * 0x9E3779B97F4A7C15ull;
        for (char ch : kind) z = (z ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        bytes.assign(8, 0);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((z ^ (z >> 31)) >> (8 * i));
    }
    nimbo_test::Choices choices(bytes.data(), bytes.size());
    return nimbo_test::GenerateOwnNet(choices, kind, nimbo_test::ValuesFromDims::kNever, &feed);
}

// Empty when the CPU device makes the net at float and forwards it; else why not.
std::string CpuRefusal(const nimbo_test::OwnNet& net) {
    const nimbo_test::NcnnInstance made = nimbo_test::CreateModelInstance(MODEL_TYPE_KRN, net.description, net.model,
                                                                          DEVICE_NAIVE, PRECISION_HIGH);
    if (!made.instance) return made.status.description();
    const nimbo_test::DeviceRun run = nimbo_test::ForwardEveryOutput(*made.instance, net.inputs);
    return run.status == KRN_OK ? std::string() : run.status.description();
}

// The first seed whose net reaches the feed's input and is made and
// forwarded by the CPU device at float precision, that input fed as a
// network input of float, int32 or int8 (the kinds of whole numbers) or as
// a stored constant (the kinds that read it into their dims); a net of the
// kind's layer alone first, so that no layer after it refuses a type the
// kind computes before the kind's forward meets it. -1 when none, with the
// first refusal in `why` and the first seed that reached the input in
// `reaching` (-1 when none did).
int SeedMadeAtFloat(const std::string& kind, DataFeed feed, std::string* why, int* reaching) {
    const std::pair<DataFeed::Way, DataType> tried[] = {{DataFeed::Way::kInput, DATA_TYPE_FLOAT},
                                                        {DataFeed::Way::kInput, DATA_TYPE_INT32},
                                                        {DataFeed::Way::kInput, DATA_TYPE_INT8},
                                                        {DataFeed::Way::kConstant, DATA_TYPE_FLOAT},
                                                        {DataFeed::Way::kConstant, DATA_TYPE_INT32}};
    *reaching = -1;
    for (const bool alone : {true, false}) {
        for (int seed = 0; seed < kSeeds; ++seed) {
            for (const auto& way : tried) {
                if (feed.all_constant && way.first != DataFeed::Way::kConstant) continue;
                feed.way = way.first;
                feed.type = way.second;
                const nimbo_test::OwnNet net = NetOf(kind, seed, feed);
                if (net.way.empty()) break;
                if (*reaching < 0) *reaching = seed;
                if (alone && net.kinds.size() != 1) break;
                const std::string refusal = CpuRefusal(net);
                if (refusal.empty()) return seed;
                if (why->empty()) *why = refusal + "\n" + net.summary;
            }
        }
    }
    return -1;
}

void ExpectJudged(const std::string& kind, int seed, const DataFeed& feed) {
    const nimbo_test::OwnNet net = NetOf(kind, seed, feed);
    EXPECT_FALSE(net.way.empty()) << kind << " seed " << seed << ": the feed reached no input\n" << net.summary;
    nimbo_fuzz::Model model = nimbo_fuzz::OwnModelOf(net);
    model.pack = false;
    const nimbo_fuzz::Verdict verdict = nimbo_fuzz::Judge(model);
    EXPECT_EQ(verdict.finding, "") << kind << " fed " << net.way << ":\n" << net.summary;
}

class BlobTypeWalkTest : public ::testing::TestWithParam<std::string> {};

TEST_P(BlobTypeWalkTest, EveryDeviceRefusesNamingOrComputesAsTheCpuDevice) {
    const std::string& kind = GetParam();
    for (int input = 0; input < 2; ++input) {
        if (input == 1 && !KindComputesOnInput(GlobalConvertLayerType(kind), 1)) break;
        std::string why;
        int reaching = -1;
        int seed = SeedMadeAtFloat(kind, {DATA_TYPE_FLOAT, DataFeed::Way::kInput, input}, &why, &reaching);
        // An input no net of the kind reads as a blob of its own leaves nothing to feed there.
        if (reaching < 0) continue;
        // A kind that reads its first input into its dims (ConstantOfShape) is
        // made of constants there, below; its ways are judged all the same.
        const bool data = KindComputesOnInput(GlobalConvertLayerType(kind), static_cast<size_t>(input));
        ASSERT_TRUE(seed >= 0 || !data || !MadeOnTheCpuDevice(kind))
            << "no net of " << kind << " of " << kSeeds << " seeds reaching input " << input
            << " is made and forwarded by the CPU device at float; the first refused: " << why;
        if (seed < 0) seed = reaching;
        for (DataType type : kTypes) {
            for (DataFeed::Way way : kWays) ExpectJudged(kind, seed, {type, way, input});
        }
    }
    // Every input a stored constant, the values the kind reads into its record
    // among them; and a stored constant of no element.
    std::string why;
    int reaching = -1;
    DataFeed constants{DATA_TYPE_FLOAT, DataFeed::Way::kConstant, 0, true, false};
    const int seed = SeedMadeAtFloat(kind, constants, &why, &reaching);
    for (DataType type : kTypes) {
        constants.type = type;
        ExpectJudged(kind, seed < 0 ? 0 : seed, constants);
    }
    // A kind that reads no "data" (Range, Const) has no such constant to read.
    const DataFeed empty{DATA_TYPE_FLOAT, DataFeed::Way::kConstant, 0, false, true};
    int empty_seed = 0;
    while (empty_seed < kSeeds && NetOf(kind, empty_seed, empty).way.empty()) ++empty_seed;
    for (DataType type : kTypes) {
        if (empty_seed < kSeeds) ExpectJudged(kind, empty_seed, {type, DataFeed::Way::kConstant, 0, false, true});
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, BlobTypeWalkTest, ::testing::ValuesIn(nimbo_test::OwnNetKinds()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace krni
