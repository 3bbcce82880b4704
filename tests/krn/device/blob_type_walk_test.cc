#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fuzz/forward_judge.h"
#include "krn/layer/layer_data_types.h"
#include "support/own_net_generator.h"

// A walk of the data types a blob of a network may hold: every kind the
// generator makes, its first input fed a blob of float, half, bfloat16, int8,
// int32 or int64 values three ways (a network input of that type, a Gather
// of stored data of that type, a Cast to that type), judged as the forward
// fuzzers judge (nimbo_fuzz::Judge) on the CPU device, the packed device at
// float and low precision and the Metal device: each device refuses the
// instance when it is made, naming a layer or an input, or it is fed through
// the ordinary host mats (float, int32 for int32 inputs), forwards, gives
// every output through the float mat and agrees with the CPU device.

namespace krni {
namespace {

const DataType kTypes[] = {DATA_TYPE_FLOAT, DATA_TYPE_HALF,  DATA_TYPE_BFP16,
                           DATA_TYPE_INT8,  DATA_TYPE_INT32, DATA_TYPE_INT64};

const struct {
    nimbo_test::DataFeed::Way way;
    const char* name;
} kWays[] = {
    {nimbo_test::DataFeed::Way::kInput, "a network input"},
    {nimbo_test::DataFeed::Way::kGather, "a Gather of stored data"},
    {nimbo_test::DataFeed::Way::kCast, "a Cast"},
};

// One net of each kind, drawn from a seed of the kind's name: the same net
// for every type and way but for how its first input is fed.
nimbo_test::OwnNet NetOf(const std::string& kind, const nimbo_test::DataFeed& feed) {
    std::vector<uint8_t> seed(kind.begin(), kind.end());
    nimbo_test::Choices choices(seed.data(), seed.size());
    return nimbo_test::GenerateOwnNet(choices, kind, nimbo_test::ValuesFromDims::kNever, &feed);
}

class BlobTypeWalkTest : public ::testing::TestWithParam<std::string> {};

TEST_P(BlobTypeWalkTest, EveryDeviceRefusesNamingOrComputesAsTheCpuDevice) {
    const std::string& kind = GetParam();
    for (DataType type : kTypes) {
        for (const auto& way : kWays) {
            const nimbo_test::OwnNet net = NetOf(kind, {type, way.way});
            nimbo_fuzz::Model model = nimbo_fuzz::OwnModelOf(net);
            model.pack = false;
            const nimbo_fuzz::Verdict verdict = nimbo_fuzz::Judge(model);
            EXPECT_EQ(verdict.finding, "") << kind << " fed " << DataTypeText(type) << " by " << way.name << ":\n"
                                           << net.summary;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, BlobTypeWalkTest, ::testing::ValuesIn(nimbo_test::OwnNetKinds()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace krni
