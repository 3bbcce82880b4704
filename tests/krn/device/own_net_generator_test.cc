#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "krn/core/instance.h"
#include "krn/core/krn.h"
#include "krn/interpreter/net_resource.h"
#include "support/ncnn_net.h"
#include "support/own_model.h"
#include "support/own_net_generator.h"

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

}  // namespace
}  // namespace nimbo_test
